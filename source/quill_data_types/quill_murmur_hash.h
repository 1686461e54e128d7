// MurmurHash3 in its x86 32-bit variant, with which the facts stream finds the formats that it has stored.

#pragma once

#include <cstdint>

namespace Quill {

uint32_t MurmurHash3_x86_32(const void* data, uint32_t length, uint32_t seed);

} // namespace Quill
