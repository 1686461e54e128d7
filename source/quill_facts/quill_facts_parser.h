// The argument record of a fact: the raw arguments of a printf format, back to back and little-endian. The backend
// reads it with the same format and the sizes of Windows, on whichever system it was written:
//
//   d i o u x X   4 bytes, `long` included; 8 with ll, j, z or t      a A e E f F g G   a double
//   c             2 bytes; 4 with l                                   p                 8 bytes
//   s             the text and a NUL; UTF-16 with l, as is S
//
// With L, a floating conversion takes the `long double` of the system's C interface, which on Windows is a double.
//
// The backend knows neither '*', nor %n, nor L on an integer. Each is an assertion and packs nothing, though its
// argument is consumed so that the later ones stay in step.

#pragma once

#include <cstdarg>
#include <cstddef>
#include <optional>
#include <string_view>

namespace Quill {

/// a A e E f F g G, which take a double, or with L the system's `long double` (OsInterfaceLongDouble).
constexpr bool IsFloatingConversion(char letter)
{
    return std::string_view("aAeEfFgG").find(letter) != std::string_view::npos;
}

/// Returns the record's whole size and leaves `arguments` as they were. Nothing is returned when an argument follows
/// an unknown conversion letter, since there is no telling where it lies.
///
/// Without a destination it only measures, and logs the format's assertions. With one it logs nothing, and writes each
/// item that ends before the last byte of `capacity`.
std::optional<std::size_t> PackFactArguments(char* destination, std::size_t capacity, const char* format,
                                             va_list arguments);

} // namespace Quill
