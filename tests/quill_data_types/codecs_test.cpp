// Base64 and MurmurHash3 against their published vectors.

#include "quill_data_types/quill_base64.h"
#include "quill_data_types/quill_murmur_hash.h"

#include <gtest/gtest.h>

#include <tuple>

namespace Quill::Testing {
namespace {

using namespace std::string_view_literals;

// Holds the Base64 functions and the hash against tables of known pairs. Well-formed text must
// survive both directions, while malformed text is only decoded and yields what came before the
// fault.
TEST(Base64, EncodesAndDecodesTheStandardVectors)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foobar", "Zm9vYmFy"},
        {"\0\0"sv, "AAA="},
        {"\xFB\xFF\xBF", "+/+/"},
    };
    for (const auto& [bytes, text] : cases)
    {
        EXPECT_EQ(Base64Encode(bytes), text);
        EXPECT_EQ(Base64Decode(text), bytes);
    }
}

TEST(Base64, DecodingStopsAtTheFirstForeignCharacter)
{
    // Padding may be missing, and spare bits are dropped: "Zh" holds 12 bits, of which the first 8
    // are "f". The lone Y of "Zm9vY" has only 6 bits and gives no byte.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Zg", "f"}, {"Zh", "f"}, {"Zm9vY", "foo"}, {"Zg==Zg==", "f"}, {"Zm9v\nYmFy", "foo"}, {"Zm9v\0YmFy"sv, "foo"},
    };
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(Base64Decode(text), bytes) << text;
}

TEST(MurmurHash3, MatchesTheReferenceForEveryTailLength)
{
    // The hash reads blocks of four bytes, so lengths 0 to 3 are pure tails, 4 is a block without
    // one, and the 43 characters of the sentence leave a tail of three.
    const std::tuple<std::string_view, uint32_t, uint32_t> cases[] = {
        {"", 0, 0},
        {"", 1, 0x514E28B7},
        {"!", 0, 0x72661CF4},
        {"!C", 0, 0xA0F7B07A},
        {"!Ce", 0, 0x7E4A8634},
        {"\x21\x43\x65\x87", 0x5082EDEE, 0x2362F9DE},
        {"The quick brown fox jumps over the lazy dog", 0x9747B28C, 0x2FA826CD},
    };
    for (const auto& [data, seed, hash] : cases)
        EXPECT_EQ(MurmurHash3_x86_32(data.data(), static_cast<uint32_t>(data.size()), seed), hash) << data;
}

} // namespace
} // namespace Quill::Testing
