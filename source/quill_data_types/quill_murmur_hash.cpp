// The constants here are the published algorithm's, and have no meaning of their own.

#include "quill_data_types/quill_murmur_hash.h"

#include <bit>
#include <cstring>

namespace Quill {

namespace {

static_assert(std::endian::native == std::endian::little, "blocks are read as little-endian words");

uint32_t Scramble(uint32_t block)
{
    return std::rotl(block * 0xCC9E2D51u, 15) * 0x1B873593u;
}

} // namespace

uint32_t MurmurHash3_x86_32(const void* data, uint32_t length, uint32_t seed)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t hash = seed;
    std::size_t left = length;
    for (uint32_t block = 0; left >= sizeof block; left -= sizeof block, bytes += sizeof block)
    {
        std::memcpy(&block, bytes, sizeof block);
        hash = std::rotl(hash ^ Scramble(block), 13) * 5 + 0xE6546B64u;
    }

    uint32_t tail = 0;
    while (left > 0)
        tail = tail << 8 | bytes[--left];
    hash ^= Scramble(tail) ^ length;

    hash = (hash ^ hash >> 16) * 0x85EBCA6Bu;
    hash = (hash ^ hash >> 13) * 0xC2B2AE35u;
    return hash ^ hash >> 16;
}

} // namespace Quill
