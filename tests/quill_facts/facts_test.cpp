// The facts stream: what a pack holds, when it is cut, and how it leaves.

#include "support/library_test.h"
#include "support/packs.h"

#include <latch>
#include <map>
#include <thread>

namespace Quill::Testing {
namespace {

using namespace Velda::Api::Facts;

class Facts : public LibraryTest
{
protected:
    /// Writes facts that take a chunk each, numbered from 0. Returns their texts.
    static Texts FillChunks(unsigned count)
    {
        Texts texts;
        for (unsigned index = 0; index < count; ++index)
        {
            const std::string noise = Noise(32'000, index);
            EXPECT_TRUE(velda5_fact("GAME:%d %s", index, noise.c_str()));
            texts.push_back("GAME:" + std::to_string(index) + " " + noise);
        }
        return texts;
    }

    /// Writes a fact, lets the time pass, and tells whether the next frame sends a pack.
    bool SendsAfter(uint64_t ms, const TestFactsSender& sender)
    {
        const std::size_t before = sender.packs.size();
        velda5_fact("GAME:fact");
        UpdateAfter(ms);
        return sender.packs.size() > before;
    }

    static std::vector<int> NumbersOf(const TestFactsSender& sender)
    {
        std::vector<int> numbers;
        for (const FactsPack& pack : sender.packs)
            numbers.push_back(pack.header.pack_number());
        return numbers;
    }

    static Texts ContextOf(const FactsPack& pack)
    {
        Texts pairs;
        for (const FactsContext& property : pack.header.context())
            pairs.push_back(property.property_name() + "=" + property.property_value());
        return pairs;
    }
};

TEST_F(Facts, TheFirstPackBeginsWithTheLibrarysContexts)
{
    TestFactsSender sender;
    clock.Advance(20);
    EXPECT_EQ(velda5_fact_flush("crash"), VELDA5_SUCCESS);

    ASSERT_THAT(sender.packs, SizeIs(1));
    EXPECT_THAT(TextsOf(sender.packs[0], "ADF"),
                ElementsAre("ADF/GLOBAL_CONTEXT/UPDATE:'SDK_VERSION' light-5.9.0.155-default",
                            "ADF/GLOBAL_CONTEXT/UPDATE:'SDK_CONFIGURATION' Retail",
                            "ADF/GLOBAL_CONTEXT/UPDATE:'CLIENT_VERSION' 1.2.3",
                            "ADF/GLOBAL_CONTEXT/UPDATE:'PLATFORM' x64", "ADF/GLOBAL_CONTEXT/UPDATE:'TITLE_ID' title-id",
                            "ADF/GLOBAL_CONTEXT/UPDATE:'TITLE_NAME' Title"));
    EXPECT_THAT(TextsOf(sender.packs[0]),
                Contains("QUILL/CORE,EMERGENCY,ERRORTAG=ForceFinishSendFacts: reason (crash)"));
    EXPECT_EQ(sender.packs[0].header.ShortDebugString(),
              "pack_number: 1 start_time: 1700000000000 end_time: 1700000000020 init_time: 1700000000000 "
              "format: FACTS_PACK_FORMAT_PRINTF_RAW version { major: 2 minor: 1 } "
              "options { is_local_time: true is_compressed: true }");
}

TEST_F(Facts, APackHoldsEachFormatOnceAndTellsBackendTimeOnceThatIsKnown)
{
    TestFactsSender sender;
    ForceFactsDump();
    SetBackendTime(TestClock::START_UTC + 1500);

    clock.Advance(100);
    velda5_fact("GAME:%d", 1);
    clock.Advance(7);
    velda5_fact("GAME:%d", 2);
    ForceFactsDump();

    const FactsPack& pack = sender.packs.at(1);
    EXPECT_THAT(Decode(pack),
                ElementsAre(FieldsAre(0, 0, 8, "GAME:%d", "GAME:1", 4u), FieldsAre(7, 0, 12, "GAME:%d", "GAME:2", 4u),
                            FieldsAre(7, 16, 41, "QUILL/ADF:ADF_FORCE_DUMP", _, 0u)));
    EXPECT_FALSE(pack.header.options().is_local_time());
    EXPECT_EQ(pack.header.init_time(), TestClock::START_UTC + 1500);
    EXPECT_EQ(pack.header.start_time(), TestClock::START_UTC + 1600);
    EXPECT_EQ(pack.header.end_time(), TestClock::START_UTC + 1607);
}

TEST_F(Facts, AChunkHolds256FactsAndFewerThan32768Bytes)
{
    TestFactsSender sender;
    ForceFactsDump();
    // Each chunk stores the format anew, which shows where one ends.
    const auto facts_in_first_chunk = [&] {
        ForceFactsDump();
        return std::ranges::count(Decode(sender.packs.back()), 0u, &Fact::format_offset);
    };

    for (int index = 0; index < 257; ++index)
    {
        clock.Advance(1);
        velda5_fact("GAME:fact");
    }
    EXPECT_EQ(facts_in_first_chunk(), 256);

    for (const std::size_t total : {32767u, 32768u})
    {
        velda5_fact("%s", "");
        velda5_fact("%s", std::string(total - 2 * (sizeof "%s" + 1), 'x').c_str());
        EXPECT_EQ(facts_in_first_chunk(), total < 32768 ? 2 : 1);
    }
}

TEST_F(Facts, AHeaderCarriesTheContextOfThePreviousCut)
{
    TestFactsSender sender;
    for (const char* key : {"SDK_VERSION", "SDK_CONFIGURATION", "CLIENT_VERSION", "PLATFORM", "TITLE_NAME"})
        EXPECT_TRUE(velda5_fact_context_remove(key));
    EXPECT_TRUE(velda5_fact_context_add("MAP", "desert"));
    EXPECT_TRUE(SetFactRoleContext(FACT_ROLE_GAME_SERVER));
    ForceFactsDump();

    EXPECT_TRUE(velda5_fact_context_remove("MAP"));
    EXPECT_TRUE(velda5_fact_context_add("MAP", nullptr));
    EXPECT_TRUE(RemoveFactContext(CONTEXT_VALUE_TITLE_ID));
    EXPECT_TRUE(velda5_fact_context_remove("NEVER_SET"));
    EXPECT_FALSE(SetFactContext(static_cast<ContextValue>(99), "no such key"));
    EXPECT_FALSE(velda5_fact_context_add("MAP", std::string(40'000, 'x').c_str()));
    EXPECT_THAT(TakeAssertions(), SizeIs(1));
    ForceFactsDump();
    ForceFactsDump();

    EXPECT_THAT(ContextOf(sender.packs.at(0)), IsEmpty());
    EXPECT_THAT(ContextOf(sender.packs.at(1)), ElementsAre("TITLE_ID=title-id", "MAP=desert", "ROLE=GAME_SERVER"));
    EXPECT_THAT(TextsOf(sender.packs.at(1), "ADF"),
                ElementsAre("ADF/GLOBAL_CONTEXT/REMOVE:'MAP'", "ADF/GLOBAL_CONTEXT/UPDATE:'MAP' ",
                            "ADF/GLOBAL_CONTEXT/REMOVE:'TITLE_ID'", "ADF/GLOBAL_CONTEXT/REMOVE:'NEVER_SET'"));
    EXPECT_THAT(ContextOf(sender.packs.at(2)), ElementsAre("MAP=", "ROLE=GAME_SERVER"));
}

TEST_F(Facts, LeaveEvery15MinutesOrInDebugModeEvery15Seconds)
{
    TestFactsSender sender;
    EXPECT_FALSE(SendsAfter(900'000, sender));
    EXPECT_TRUE(SendsAfter(1, sender));

    velda5_fact_enable_debug_mode();
    EXPECT_FALSE(SendsAfter(15'000, sender));
    EXPECT_TRUE(SendsAfter(1, sender));
    EXPECT_TRUE(SendsAfter(900'000 - 2 * 15'001, sender));
    EXPECT_FALSE(SendsAfter(15'001, sender)) << "debug mode has just run out";

    sender.ready = false;
    EXPECT_FALSE(SendsAfter(2'000'000, sender));
    sender.ready = true;
    EXPECT_TRUE(SendsAfter(0, sender));
}

TEST_F(Facts, RequestedDumpsAreAMinuteApartAndAFlushIsNot)
{
    TestFactsSender sender;
    clock.Advance(1);
    velda5_fact_send_now();
    EXPECT_THAT(sender.packs, SizeIs(1));

    clock.Advance(10'000);
    velda5_fact_send_now();
    EXPECT_THAT(sender.packs, SizeIs(1));
    EXPECT_FALSE(SendsAfter(50'000, sender));
    EXPECT_TRUE(SendsAfter(1, sender));

    velda5_fact_flush("in the same millisecond");
    EXPECT_THAT(sender.packs, SizeIs(3));
    EXPECT_THAT(TakeLines("ADF_FORCE_DUMP"), SizeIs(3));
    EXPECT_FALSE(SendsAfter(60'001, sender)) << "the request was used up";
}

TEST_F(Facts, At85ChunksTheyAreDumpedAndEvenNoiseArrivesWhole)
{
    TestFactsSender sender;
    sender.ready = false;
    Texts written = FillChunks(84);
    velda5_update();
    EXPECT_THAT(TakeLines("QUILL/ADF"), IsEmpty());

    written.push_back(FillChunks(1).front());
    velda5_update();
    EXPECT_THAT(TakeLines("QUILL/ADF"), ElementsAre("QUILL/ADF:ADF_STRONG_CRITERIA [85]",
                                                    "QUILL/ADF: Facts pack queued! Total facts queued (1)"));

    sender.ready = true;
    velda5_update();
    EXPECT_GT(sender.packs.at(0).data.size(), 1024u * 1024);
    EXPECT_TRUE(TextsOf(sender.packs.at(0), "GAME") == written);
}

TEST_F(Facts, WithoutAKernelSessionADumpDiscardsThemAndSpendsItsNumber)
{
    TestFactsSender sender;
    sender.kernel_session_id = "";
    velda5_fact("GAME:before sign-in");
    ForceFactsDump();

    sender.kernel_session_id = "signed in";
    velda5_fact("GAME:after sign-in");
    ForceFactsDump();

    EXPECT_THAT(NumbersOf(sender), ElementsAre(2));
    EXPECT_THAT(TextsOf(sender.packs.at(0), "GAME"), ElementsAre("GAME:after sign-in"));
}

TEST_F(Facts, AFullPoolWarnsOnceAndCostsAThreadItsOwnOldestFacts)
{
    InFreshProcess([&] {
        TestFactsSender sender;
        const Texts written = FillChunks(130);
        std::jthread([] { EXPECT_FALSE(velda5_fact("GAME:from a thread without a chunk")); }).join();
        EXPECT_THAT(TakeLines("SPAMFATAL"),
                    ElementsAre("QUILL/ADF,SPAMFATAL,ERRORTAG=facts_spam: LAST WARNING! Chunks free now: 1. "
                                "Some facts may be lost during this frame."));

        velda5_update();
        EXPECT_TRUE(TextsOf(sender.packs.at(0), "GAME") == Texts(written.begin() + 2, written.end()));

        FillChunks(128);
        EXPECT_THAT(TakeLines("SPAMFATAL"), SizeIs(1)) << "a new frame has a new last warning";
    });
}

TEST_F(Facts, BehindAnUploadThe11NewestPacksWaitAndLeaveNewestFirst)
{
    TestFactsSender sender;
    sender.holds_uploads = true;
    for (int pack = 1; pack <= 13; ++pack)
        ForceFactsDump();
    EXPECT_THAT(TakeLines("QUILL/ADF,ERROR,ERRORTAG=facts_dropped:"), SizeIs(1));
    EXPECT_EQ(TakeLines("pack queued").back(), "QUILL/ADF: Facts pack queued! Total facts queued (11)");

    sender.holds_uploads = false;
    sender.refuses = true;
    sender.FinishUpload();
    velda5_update();
    sender.refuses = false;
    velda5_update();
    EXPECT_THAT(TakeLines("removed"), ElementsAre("QUILL/ADF: Facts pack removed from queue! Total facts queued (10)"));

    for (int frame = 0; frame < 20; ++frame)
        velda5_update();
    EXPECT_THAT(NumbersOf(sender), ElementsAre(1, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3));
}

TEST_F(Facts, ANewPackIsOfferedOnceToEachSenderInTurnReadyOrNot)
{
    TestFactsSender refusing, not_ready, last;
    refusing.refuses = true;
    not_ready.ready = false;
    ForceFactsDump();

    not_ready.refuses = last.refuses = true;
    ForceFactsDump();
    last.refuses = false;
    ForceFactsDump();
    velda5_update();

    EXPECT_THAT(NumbersOf(not_ready), ElementsAre(1));
    EXPECT_THAT(NumbersOf(last), ElementsAre(3));
}

TEST_F(Facts, RunningOutOfMemoryInADumpOrInASenderLosesNothing)
{
    TestFactsSender sender;
    ForceFactsDump();
    sender.ready = false;
    FillChunks(85);

    heap.FailAfter(0);
    velda5_update();
    velda5_update();
    sender.ready = sender.runs_out_of_memory = true;
    velda5_update();
    sender.runs_out_of_memory = false;
    velda5_update();

    // Nor is a pack lost that is offered the moment it is cut.
    sender.runs_out_of_memory = true;
    ForceFactsDump();
    sender.runs_out_of_memory = false;
    velda5_update();

    EXPECT_THAT(NumbersOf(sender), ElementsAre(1, 2, 3));
    EXPECT_THAT(TextsOf(sender.packs.at(1), "GAME"), SizeIs(85));
    EXPECT_THAT(ContextOf(sender.packs.at(1)), Contains("TITLE_ID=title-id"));
}

TEST_F(Facts, AReadySenderGetsTheLastOfThemAtTheEnd)
{
    TestFactsSender sender;
    velda5_term();

    EXPECT_EQ(Decode(sender.packs.at(0)).back().text, "QUILL/ADF:ADF_STREAM_TERM");
}

TEST_F(Facts, ALineLoggedDuringAWriteDoesNotPutThePackOutOfOrder)
{
    TestFactsSender sender;
    ForceFactsDump();
    on_line = [&](std::string_view) { clock.Advance(5); };

    EXPECT_TRUE(velda5_fact("GAME:100%!"));
    EXPECT_THAT(TakeAssertions(), SizeIs(1));
    ForceFactsDump();

    EXPECT_THAT(Decode(sender.packs.at(1)),
                ElementsAre(Field(&Fact::time, 0), Field(&Fact::time, 0), Field(&Fact::time, 5)));
}

TEST_F(Facts, ThreadsAreMergedByTimeAndThenByTheirOrder)
{
    InFreshProcess([&] {
        TestFactsSender sender;
        ForceFactsDump();

        std::jthread([&] {
            velda5_fact("GAME:other %d", 0);
            clock.Advance(2);
            velda5_fact("GAME:other %d", 2);
        }).join();
        velda5_fact("GAME:main %d", 2);
        clock.Advance(1);
        std::jthread([] { velda5_fact("GAME:third %d", 3); }).join();
        clock.Advance(1);
        velda5_fact("GAME:main %d", 4);
        ForceFactsDump();

        EXPECT_THAT(TextsOf(sender.packs.at(1), "GAME"),
                    ElementsAre("GAME:other 0", "GAME:main 2", "GAME:other 2", "GAME:third 3", "GAME:main 4"));
    });
}

TEST_F(Facts, EveryAcceptedFactArrivesOnceAndInOrderWhileDumpsRun)
{
    InFreshProcess([&] {
        constexpr int WRITERS = 7;
        constexpr int FACTS_EACH = 2000;
        TestFactsSender sender;

        std::map<std::string, Texts> accepted;
        std::latch finished(WRITERS);
        std::vector<std::jthread> writers;
        for (char name = 'a'; name < 'a' + WRITERS; ++name)
        {
            const std::string tag = std::string("GAME/") + name;
            writers.emplace_back([&, tag, &texts = accepted[tag]] {
                for (int index = 0; texts.size() < FACTS_EACH; ++index)
                {
                    clock.Advance(1);
                    if (velda5_fact("%s:%d", tag.c_str(), index))
                        texts.push_back(tag + ":" + std::to_string(index));
                }
                finished.count_down();
            });
        }
        while (!finished.try_wait() && sender.packs.size() < 50)
            ForceFactsDump();
        writers.clear();
        ForceFactsDump();

        std::map<std::string, Texts> arrived;
        for (const FactsPack& pack : sender.packs)
        {
            const auto facts = Decode(pack);
            EXPECT_TRUE(std::ranges::is_sorted(facts, {}, &Fact::time));
            for (const Fact& fact : facts)
            {
                if (fact.text.starts_with("GAME"))
                    arrived[fact.text.substr(0, fact.text.find(':'))].push_back(fact.text);
            }
        }
        EXPECT_TRUE(arrived == accepted);
    });
}

TEST_F(Facts, ANinthThreadCannotWriteButItsLinesStillReachTheCallback)
{
    InFreshProcess([&] {
        for (int thread = 2; thread <= 8; ++thread)
            std::jthread([] { EXPECT_TRUE(velda5_fact("GAME:fact")); }).join();
        velda5_term();
        ASSERT_EQ(Start(), VELDA5_SUCCESS);

        std::jthread([] {
            EXPECT_FALSE(q3l_log("TEST:ninth"));
            EXPECT_TRUE(velda5_telemetry_typed_event("counted apart", 1, "{}"));
        }).join();

        EXPECT_THAT(TakeLines("TEST"), SizeIs(1));
        EXPECT_TRUE(velda5_fact("GAME:the first thread keeps its record"));
    });
}

} // namespace
} // namespace Quill::Testing
