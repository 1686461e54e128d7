// Base64 (RFC 4648), which turns serialized messages into printable tokens and back.

#pragma once

#include <string>
#include <string_view>

namespace Quill {

/// Padded, without line breaks.
std::string Base64Encode(std::string_view bytes);

/// Stops at the first character outside the alphabet, padding included. There is no error: a caller finds a bad token
/// when the bytes do not parse.
std::string Base64Decode(std::string_view text);

} // namespace Quill
