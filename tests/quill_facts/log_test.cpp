// Log lines and assertions: what reaches the game's callback, and what is stored as a fact.

#include "support/library_test.h"
#include "support/packs.h"

namespace Quill::Testing {
namespace {

class Log : public LibraryTest
{
protected:
    static Texts StoredFacts(std::string_view prefix)
    {
        TestFactsSender sender;
        ForceFactsDump();
        return TextsOf(sender.packs.at(0), prefix);
    }
};

TEST_F(Log, ALineGoesToTheCallbackAndTheFactsAndAFactOnlyToTheFacts)
{
    EXPECT_TRUE(q3l_log("TEST:line %d %s", 1, "a"));
    EXPECT_TRUE(q3l_fact("TEST:fact %d", 2));
    EXPECT_TRUE(velda5_fact("TEST:the game's %lld", 3LL));
    EXPECT_FALSE(velda5_fact(nullptr));

    EXPECT_THAT(TakeLines("TEST"), ElementsAre("TEST:line 1 a"));
    EXPECT_THAT(StoredFacts("TEST"), ElementsAre("TEST:line 1 a", "TEST:fact 2", "TEST:the game's 3"));
}

TEST_F(Log, ALongLineIsCutForTheCallbackAndStoredWhole)
{
    const std::string line = "TEST:" + std::string(6000, 'x');

    EXPECT_TRUE(q3l_log("%s", line.c_str()));

    EXPECT_THAT(TakeLines("TEST"), ElementsAre(line.substr(0, 5119)));
    EXPECT_THAT(StoredFacts("TEST"), ElementsAre(line));
}

TEST_F(Log, ALineWithLongTextsIsCutWhereTheWholeLineWouldBe)
{
    const std::string text(6000, 'x');
    const std::string other(3000, 'y');
    struct Case
    {
        const char* format;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"TEST:%s|%s", "TEST:" + other + "|" + text},
        {"TEST:%%s %s%s", "TEST:%s " + other + text},
        {"TEST:%.2s %-5s", "TEST:yy " + text},
        {"TEST:%6000s", "TEST:" + std::string(3000, ' ') + other},
    };
    for (const Case& each : cases)
        EXPECT_TRUE(q3l_log(each.format, other.c_str(), text.c_str()));

    std::vector<Matcher<std::string>> lines;
    lines.reserve(cases.size());
    for (const Case& each : cases)
        lines.emplace_back(Eq(each.expected.substr(0, 5119)));
    EXPECT_THAT(TakeLines("TEST"), ElementsAreArray(lines));
}

TEST_F(Log, AFactMustNeedFewerThan32768Bytes)
{
    const std::string largest(32767 - sizeof "TEST:%s" - 1, 'x');
    const std::string too_large = largest + 'x';

    EXPECT_TRUE(velda5_fact("TEST:%s", largest.c_str()));
    EXPECT_FALSE(q3l_log_unchecked("TEST:%s", too_large.c_str()));
    EXPECT_THAT(TakeAssertions(), IsEmpty());
    EXPECT_FALSE(velda5_fact("TEST:%s", too_large.c_str()));
    EXPECT_THAT(TakeAssertions(), ElementsAre("fullDataSize < THREAD_CHUNK_DATA_SIZE"));

    EXPECT_THAT(TakeLines("TEST"), SizeIs(1));
    EXPECT_THAT(StoredFacts("TEST"), ElementsAre("TEST:" + largest));
}

TEST_F(Log, TheGamesOwnLinesCarryTheirLevelAndTheirTagIsNoFormat)
{
    const std::string long_tag = "TEST" + std::string(1000, '%');

    velda5_simple_log("TEST", VELDA5_LOG_LEVEL_ERROR, "%d");
    velda5_simple_log("TEST", VELDA5_LOG_LEVEL_WARNING, nullptr);
    velda5_simple_log("TEST/%s%n", VELDA5_LOG_LEVEL_INFO, "text");
    velda5_simple_log(long_tag.c_str(), -1, "text");
    velda5_simple_log(nullptr, 7, "TEST");

    EXPECT_THAT(TakeLines("TEST"), IsEmpty());
    EXPECT_THAT(StoredFacts(""),
                IsSupersetOf(Texts{"TEST,ERROR:%d", "TEST,WARNING:", "TEST/%s%n:text", long_tag + ":text", ":TEST"}));
}

TEST_F(Log, AnAssertionNamesItsPlaceWithinTheProjectAndCarriesOn)
{
    const std::string place = " tests/quill_facts/log_test.cpp ";
    const int line = __LINE__;
    const bool held = Q3L_ASSERT(line < 0);
    Q3L_ASSERT_MESSAGE(false, "why");

    EXPECT_FALSE(held);
    EXPECT_THAT(TakeLines("ASSERT"),
                ElementsAre("QUILL/CORE,ERROR:ASSERT FAILED! line < 0" + place + std::to_string(line + 1),
                            "QUILL/CORE,ERROR:ASSERT FAILED! false (why)" + place + std::to_string(line + 2)));
}

TEST_F(Log, AFloodIsReportedOnceForEachLevelAndWindow)
{
    const std::string warning = "QUILL/ADF,SPAMWARNING,WARNINGTAG=facts_spam: In 50 ms was registred 250 records.";
    const std::string error = "QUILL/ADF,SPAMERROR,ERRORTAG=facts_spam: In 50 ms was registred 1000 records.";
    const auto write_after = [&](uint64_t ms, int count) {
        clock.Advance(ms);
        for (int index = 0; index < count; ++index)
            velda5_fact("TEST:fact");
        return TakeLines("facts_spam");
    };

    EXPECT_THAT(write_after(51, 250), IsEmpty());
    EXPECT_THAT(write_after(50, 1), ElementsAre(warning));
    EXPECT_THAT(write_after(1, 1200), ElementsAre(warning, error));
}

} // namespace
} // namespace Quill::Testing
