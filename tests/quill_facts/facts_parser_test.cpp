// The argument record, byte for byte as the backend reads it.

#include "quill_facts/quill_facts_parser.h"
#include "quill_os/quill_log.h"
#include "quill_os/quill_os.h"
#include "support/library_test.h"

#include <cstdio>

namespace Quill::Testing {
namespace {

using FactsParser = LibraryTest;

/// Measures and then packs, as the stream does. Gives the record in hex, with "--" for a byte that was left alone.
std::string PackInto(std::size_t capacity, const char* format, ...)
{
    // Marks bytes that were not written. An expected record must not contain A5 itself, since it
    // would show as "--".
    constexpr char UNTOUCHED = '\xA5';
    std::vector<char> record(capacity, UNTOUCHED);

    va_list arguments;
    va_start(arguments, format);
    // The first pass has no buffer and only measures. The same list then goes in again without a
    // new va_start, so PackFactArguments must not advance the caller's copy.
    const auto size = PackFactArguments(nullptr, 0, format, arguments);
    EXPECT_EQ(PackFactArguments(record.data(), capacity, format, arguments), size) << format;
    va_end(arguments);
    if (!size)
        return "refused";

    // Cuts the buffer to the measured size or extends it with the marker, so bytes that were
    // counted but not written stay visible.
    record.resize(*size, UNTOUCHED);
    std::string text;
    for (const char byte : record)
    {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", static_cast<uint8_t>(byte));
        text += byte == UNTOUCHED ? "--" : digits;
    }
    return text;
}

// The arguments pass through an ellipsis, so they undergo the usual promotions, as they do for a
// caller of the library.
template <class... Arguments>
std::string Pack(const char* format, Arguments... arguments)
{
    return PackInto(100, format, arguments...);
}

TEST_F(FactsParser, PacksEachConversionAtTheSizeOfTheWire)
{
    const char* no_text = nullptr;
    const wchar_t* no_wide_text = nullptr;

    // An int takes four bytes, lowest first, and a text is followed by its zero.
    EXPECT_EQ(Pack("id=%d name=%s", 7, "abc"), "0700000061626300");
    EXPECT_EQ(Pack("%c %lld", 'A', 5LL), "41000500000000000000");
    // Small types keep the whole promoted int: 300 is 0x12C and gives 2C010000, not the single
    // byte 2C.
    EXPECT_EQ(Pack("%hhd %hu", 300, 70'000), "2C01000070110100");
    // A long takes four bytes on the wire, whatever its size on the platform.
    EXPECT_EQ(Pack("%ld %lu", -2L, 3UL), "FEFFFFFF03000000");
    EXPECT_EQ(Pack("%zu %jx %ti", std::size_t{1}, intmax_t{2}, std::ptrdiff_t{-1}),
              "01000000000000000200000000000000FFFFFFFFFFFFFFFF");
    EXPECT_EQ(Pack("%-+ #05.2f %Lg %o", 1.0, OsInterfaceLongDouble{2.0}, 8),
              "000000000000F03F000000000000004008000000");
    EXPECT_EQ(Pack("%p %lc", reinterpret_cast<void*>(0x1234), 0x20AC), "3412000000000000AC200000");
    // Wide text goes out as UTF-16, so U+1F600 becomes the pair D83D DE00.
    EXPECT_EQ(Pack("%ls %S", L"ab", L"\U0001F600"), "6100620000003DD800DE0000");
    EXPECT_EQ(Pack("%s %ls", no_text, no_wide_text), "000000");

    for (const char* without_arguments : {"", "text", "%%d", "%", "%-", "%5.", "%ll"})
        EXPECT_EQ(Pack(without_arguments), "") << without_arguments;
}

// What a caller on Windows passes for L is Microsoft's long double, a double: the line and the fact both read one.
TEST_F(FactsParser, ALongDoubleIsReadAsTheSystemsCallersPassItByTheLineAndTheFact)
{
    // The text behind the number proves that the right amount was read: a wrong size would make %s
    // pick up a wrong pointer.
    EXPECT_EQ(Pack("%Lf then %s", OsInterfaceLongDouble{1.5}, "text"), "000000000000F83F7465787400");

    EXPECT_TRUE(q3l_log("GAME/X:%Lf then %.1Le, %5.2LG and %s", OsInterfaceLongDouble{1.5}, OsInterfaceLongDouble{2.0},
                        OsInterfaceLongDouble{0.25}, "text"));
    EXPECT_THAT(TakeLines("GAME/X"), ElementsAre("GAME/X:1.500000 then 2.0e+00,  0.25 and text"));
}

TEST_F(FactsParser, ReadsATextNoFurtherThanItsPrecision)
{
    // Neither array ends in a zero, so reading past the precision would leave the array. The
    // record gets its zero regardless.
    const std::vector<char> unterminated{'a', 'b', 'c'};
    const std::vector<wchar_t> wide_unterminated{L'a'};

    EXPECT_EQ(Pack("%.3s", unterminated.data()), "61626300");
    EXPECT_EQ(Pack("%.1ls", wide_unterminated.data()), "61000000");
    // A bare point means precision 0, and one too large for an integer must not wrap round to a
    // small limit.
    EXPECT_EQ(Pack("%.s %.9s %.99999999999999999999999s", "a", "b", "c"), "0062006300");
    // A negative precision from an argument counts as none, so "de" is packed whole.
    EXPECT_EQ(Pack("%.*s %.*s", 2, unterminated.data(), -1, "de"), "616200646500");
    EXPECT_THAT(TakeAssertions(), ElementsAre("0", "0"));
}

TEST_F(FactsParser, WhatTheBackendCannotReadIsLeftOutAndTheRestStaysInStep)
{
    int untouched = 9;

    // The width 4 is taken from the arguments but not packed; otherwise the 1 would be read in the
    // wrong place.
    EXPECT_EQ(Pack("%*d %s", 4, 1, "a"), "010000006100");
    EXPECT_EQ(Pack("%Ld %s", 1LL, "a"), "6100");
    // The pointer is skipped and never written through, which the check of untouched below
    // confirms.
    EXPECT_EQ(Pack("%n %s", &untouched, "a"), "6100");
    EXPECT_EQ(Pack("%5% %s", "a"), "6100");
    EXPECT_EQ(Pack("%hc %lp", 'A', nullptr), "41000000000000000000");

    EXPECT_EQ(untouched, 9);
    // Six odd conversions leave six assertions, although PackInto goes through each format twice.
    EXPECT_THAT(TakeAssertions(), ElementsAre("0", "0", "false", "false", R"(lengthModifierFlags == '\0')",
                                              R"(lengthModifierFlags == '\0')"));
}

TEST_F(FactsParser, OnlyAnArgumentBehindAnUnknownLetterRefusesTheFact)
{
    EXPECT_EQ(Pack("%d is 100%! %%", 1), "01000000");
    // The size of what %y stands for is unknown, so the place of the text behind it is too. Above,
    // only %% follows the unknown letter, and that needs no argument.
    EXPECT_EQ(Pack("%y %s", 1, "a"), "refused");
    EXPECT_FALSE(velda5_fact("%I64d %s", 1LL, "a"));

    EXPECT_THAT(TakeAssertions(), ElementsAre("false", "false", "false"));
}

TEST_F(FactsParser, AnItemThatWouldReachTheCapacityIsOnlyCounted)
{
    // The record must stay below the capacity: the second int would end exactly at 8 of 8 and is
    // counted but not written.
    EXPECT_EQ(PackInto(8, "%d%d", 1, 2), "01000000--------");
    EXPECT_EQ(PackInto(4, "%s", "abc"), "--------");
    EXPECT_EQ(PackInto(4, "%ls", L"a"), "--------");
}

} // namespace
} // namespace Quill::Testing
