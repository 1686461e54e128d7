// Base64, as a stream of bits regrouped between eights and sixes.

#include "quill_data_types/quill_base64.h"

#include <cstdint>

namespace Quill {

namespace {

constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int BYTE_BITS = 8;
constexpr int DIGIT_BITS = 6;
constexpr uint32_t DIGIT_MASK = (1u << DIGIT_BITS) - 1;

} // namespace

std::string Base64Encode(std::string_view bytes)
{
    const std::size_t padded_size = (bytes.size() + 2) / 3 * 4;
    std::string text;
    text.reserve(padded_size);

    uint32_t bits = 0;
    int bit_count = 0;
    for (const char byte : bytes)
    {
        bits = bits << BYTE_BITS | static_cast<uint8_t>(byte);
        for (bit_count += BYTE_BITS; bit_count >= DIGIT_BITS; bit_count -= DIGIT_BITS)
            text += ALPHABET[bits >> (bit_count - DIGIT_BITS) & DIGIT_MASK];
    }
    if (bit_count > 0)
        text += ALPHABET[bits << (DIGIT_BITS - bit_count) & DIGIT_MASK];

    text.resize(padded_size, '=');
    return text;
}

std::string Base64Decode(std::string_view text)
{
    std::string bytes;
    uint32_t bits = 0;
    int bit_count = 0;
    for (const char character : text)
    {
        const std::size_t digit = ALPHABET.find(character);
        if (digit == std::string_view::npos)
            break;

        bits = bits << DIGIT_BITS | static_cast<uint32_t>(digit);
        bit_count += DIGIT_BITS;
        if (bit_count >= BYTE_BITS)
        {
            bit_count -= BYTE_BITS;
            bytes += static_cast<char>(bits >> bit_count);
        }
    }
    return bytes;
}

} // namespace Quill
