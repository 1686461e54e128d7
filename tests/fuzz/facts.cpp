// A fact's format, which names the arguments that the library packs beside it: any text, measured, then packed into
// room of exactly that size and into room too small for it, and written as a game writes it.
//
// Input: the format, up to the first NUL. Each argument is a text, which every conversion can read: as a pointer, as
// a number, or as a narrow or wide text that ends within its buffer.

#include "velda5/facts.h"
#include "quill_facts/quill_facts_parser.h"
#include "velda5/core.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

/// The stack slots of the arguments that the call below passes beyond those in registers. A format that could read
/// more is passed over, since it would read beyond them: each conversion and '*' takes at most a slot, but a long
/// double ('L') takes two and may skip one to align them.
constexpr std::size_t STACK_SLOTS = 34;
constexpr std::size_t LONG_DOUBLE_EXTRA_SLOTS = 2;

/// Ends in enough zeros for a wide text.
alignas(8) constexpr char TEXT[16] = "text";

std::optional<std::size_t> Pack(char* destination, std::size_t capacity, const char* format, va_list arguments)
{
    va_list copy;
    va_copy(copy, arguments);
    const auto size = Quill::PackFactArguments(destination, capacity, format, copy);
    va_end(copy);
    return size;
}

void Check(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    if (const auto size = Pack(nullptr, 0, format, arguments); size && *size > 0)
    {
        // On the heap and of exactly that size, so that a write beyond it is seen.
        const auto exact = std::make_unique<char[]>(*size);
        if (Pack(exact.get(), *size, format, arguments) != size)
            std::abort();
        const std::size_t short_size = *size / 2;
        const auto short_room = std::make_unique<char[]>(std::max<std::size_t>(short_size, 1));
        if (Pack(short_room.get(), short_size, format, arguments) != size)
            std::abort();
    }
    velda5_fact_v(format, arguments);
    va_end(arguments);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    const velda5_environment environment{"title-id", 0};
    const velda5_kova_environment kova_environment{"kova-title-id", 0};
    return static_cast<int>(velda5_init("Title", &environment, &kova_environment, "1.2.3", nullptr, nullptr));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string format(reinterpret_cast<const char*>(data), size);
    const std::string_view text = format.c_str();
    const std::size_t slots = static_cast<std::size_t>(std::ranges::count(text, '%') + std::ranges::count(text, '*')) +
                              LONG_DOUBLE_EXTRA_SLOTS * static_cast<std::size_t>(std::ranges::count(text, 'L'));
    if (slots > STACK_SLOTS)
        return 0;

    const char* const t = TEXT;
    Check(format.c_str(), t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t,
          t, t, t, t, t, t, t, t, t);
    velda5_update();
    return 0;
}
