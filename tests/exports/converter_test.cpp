// The converters, on records of the shapes that the families export.

#include "exports/converter.h"
#include "support/library_test.h"

namespace Quill::Testing {
namespace {

using namespace vldv::converter;
using namespace std::string_literals;

using Converter = LibraryTest;

// Stands for a record with a key and a counted array of texts. `count` is what the game claims,
// whether or not `values` points at anything.
struct KeyWithTexts
{
    const char* key;
    const char* const* values;
    uint64_t count;
};

struct TextPair
{
    const char* name;
    const char* value;
};

struct TextItem
{
    const char* name;
    uint32_t number;
};

struct NumberPair
{
    uint32_t first;
    uint32_t second;
};

// The texts are `char*` and not `const char*`, because FromCpp() below is handed the address of
// each field to fill in.
struct TextTriple
{
    char* first;
    char* second;
    char* third;
};

struct Bytes
{
    uint64_t size;
    const uint8_t* data;
};

TEST_F(Converter, WhatTheGameLeavesNullIsEmpty)
{
    const char* const values[] = {"a", nullptr};
    const Bytes no_bytes{3, nullptr};

    EXPECT_THAT(ToCppKeyValues(KeyWithTexts{"key", values, 2}), Pair("key", ElementsAre("a", "")));
    // A null array wins over its count: three values at a null pointer give an empty list, not
    // three empty texts. The same holds for the three bytes of `no_bytes`.
    EXPECT_THAT(ToCppKeyValues(KeyWithTexts{nullptr, nullptr, 3}), Pair("", IsEmpty()));
    EXPECT_THAT(ToCppKeyValues(KeyWithTexts{"key", values, 0}), Pair("key", IsEmpty()));
    EXPECT_THAT(ToCppStringPair(TextPair{nullptr, "value"}), Pair("", "value"));
    EXPECT_THAT(ToCppStringItem(TextItem{nullptr, 7}), Pair("", 7));
    EXPECT_THAT(ToCppU32Pair(NumberPair{1, 2}), Pair(1, 2));
    EXPECT_EQ(ToCppBinary(vldvARRAY_PROXY(&no_bytes.data, &no_bytes.size)), "");
}

TEST_F(Converter, BytesGoOutExactlyAndComeBackTheSame)
{
    for (const std::string& bytes : {"\0\1\2"s, ""s})
    {
        const std::size_t before = heap.LiveBytes();
        Bytes record{};
        const vldvARRAY_PROXY field(&record.data, &record.size);

        FromCppBinary(field, bytes);

        // The heap grows by exactly 3 for the bytes 0, 1, 2, so no terminator is added, and by 0
        // for the empty string.
        EXPECT_EQ(heap.LiveBytes() - before, bytes.size());
        EXPECT_EQ(ToCppBinary(field), bytes);
        FreeStorage(record.data);
    }
}

TEST_F(Converter, AResultHasNoNullTextAndOneLeftHalfDoneIsReleasedLikeAnyOther)
{
    TextPair pair{};
    FromCpp(&pair.name, "");
    FromCpp(&pair.value, "value");
    EXPECT_THAT(pair, FieldsAre(StrEq(""), StrEq("value")));
    ReleaseCStringPair(pair);

    auto* triples = AllocateResult<TextTriple>(2);
    // Fills the first record whole, so that the failure below strikes the second at its first
    // text. ReleaseArray() then meets one full record and one unfinished one.
    for (char** field : {&triples[0].first, &triples[0].second, &triples[0].third})
        FromCpp(field, "text");
    heap.FailAfter(0);
    EXPECT_THROW(FromCpp(&triples[1].first, "text"), std::bad_alloc);
    ReleaseArray(triples, 2, ReleaseCStringTriple<TextTriple>);
}

} // namespace
} // namespace Quill::Testing
