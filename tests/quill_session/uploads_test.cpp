// Facts and telemetry on their way to the backend, and the flush.

#include "Facts/FactsService.stub.h"
#include "Telemetry/TelemetryService.stub.h"
#include "support/backend_test.h"

namespace Quill::Testing {
namespace {

constexpr auto WRITE_FACTS = Velda::Api::Facts::FactsApi::WriteBinaryPackUser;
constexpr auto SEND_TELEMETRY = Velda::Api::Telemetry::TelemetryApi::SendTelemetryPack;
/// Longer than either stream keeps what it holds.
constexpr uint64_t A_LONG_TIME = 1'000'000;

class Uploads : public BackendTest
{
protected:
    /// The game's facts that the backend has decoded, each behind its player.
    Texts GameFacts() const
    {
        Texts texts;
        for (const auto& fact : backend.Facts())
        {
            if (fact.text.starts_with("GAME"))
                texts.push_back(fact.user_id + " " + fact.text);
        }
        return texts;
    }

    /// Starts an upload of one fact, whose answer waits.
    auto HoldAnUpload()
    {
        auto upload = backend.Next(WRITE_FACTS).Hold();
        velda5_fact("GAME:held");
        UpdateAfter(A_LONG_TIME);
        WaitUntil([&] { return upload.HasArrived(); });
        return upload;
    }
};

TEST_F(Uploads, FactsFromBeforeTheSignInToTheSignOutArriveAndDecode)
{
    velda5_fact("GAME/MENU:%s took %.1f s", "loading", 2.5);
    auto* alice = SignIn("alice");
    velda5_simple_log("GAME/MATCH", VELDA5_LOG_LEVEL_WARNING, "lag");

    velda5_client_disconnect(alice);
    AwaitEnd(alice);

    EXPECT_THAT(GameFacts(),
                ElementsAre("user-alice GAME/MENU:loading took 2.5 s", "user-alice GAME/MATCH,WARNING:lag"));
    EXPECT_THAT(backend.Requests(WRITE_FACTS).at(1).message.header().ShortDebugString(),
                AllOf(HasSubstr(R"("USER_ID" property_value: "user-alice")"), HasSubstr("pack_number: 2")));
    EXPECT_THAT(TakeLines("WriteBinaryPackUserRequest"),
                AllOf(SizeIs(2), Each("Velda/Api/Facts/WriteBinaryPackUserRequest:log_empty")));
}

TEST_F(Uploads, TelemetryArrivesAndItsGenerationFollowsTheEnvironmentFlag)
{
    for (const uint8_t flag : {uint8_t{0}, uint8_t{1}})
    {
        environment.environment_flag = flag;
        Restart();
        SignIn("alice");
        velda5_telemetry_typed_event("match_won", 3, R"({"map":"desert"})");

        UpdateAfter(A_LONG_TIME);
        Settle();

        ASSERT_THAT(backend.Events(), SizeIs(flag + 1));
        EXPECT_EQ(backend.Events().back().user_id, "user-alice");
        EXPECT_EQ(backend.Events().back().entry.json_params(), R"({"map":"desert"})");
        const auto request = backend.Requests(SEND_TELEMETRY).back().message;
        EXPECT_EQ(request.event_generation(), flag == 0 ? 2 : 0);
        EXPECT_THAT(request.header().ShortDebugString(),
                    MatchesRegex("pack_number: 1 start_time: [0-9]+ end_time: [0-9]+ init_time: [0-9]+ "
                                 "format: TELEMETRY_PACK_FORMAT_JSON_BASED version \\{ major: 3 \\} "
                                 "options \\{ compression: TELEMETRY_PACK_COMPRESSION_ZLIB \\}"));
    }
    EXPECT_THAT(TakeLines("SendTelemetryPackRequest"), ElementsAre(EndsWith(":log_empty"), EndsWith(":log_empty")));
}

TEST_F(Uploads, APackGoesToTheFirstSessionThatCanSendItAndAFailureStopsNothing)
{
    CreateClient();
    EditNextSignIn([](auto& answer) { answer.mutable_user_context()->clear_signature(); });
    SignIn("unsigned");
    auto* bob = SignIn("bob");

    backend.Next(WRITE_FACTS).Fail(VELDA5_INTERNAL_ERROR, "disk full");
    velda5_fact("GAME:lost");
    velda5_fact_flush("first");
    velda5_fact("GAME:kept");
    velda5_fact_flush("second");

    EXPECT_THAT(GameFacts(), ElementsAre("user-bob GAME:kept"));
    EXPECT_THAT(TakeChanges(bob), IsEmpty());
}

TEST_F(Uploads, APackWhoseCallFindsNoMemoryIsOfferedAgainWhole)
{
    SignIn("alice");
    TakeLines();
    on_line = [this, is_failing = true](std::string_view line) mutable {
        // The pack is lent to the request by now, and the call object is the next block.
        if (is_failing && line.starts_with("Velda/Api/Facts/WriteBinaryPackUserRequest"))
        {
            heap.FailAfter(0);
            is_failing = false;
        }
    };
    velda5_fact("GAME:kept");

    velda5_fact_flush("no memory");

    EXPECT_THAT(TakeLines("WriteBinaryPackUserRequest"), SizeIs(2));
    EXPECT_THAT(GameFacts(), ElementsAre(EndsWith("kept")));
    EXPECT_THAT(backend.Requests(WRITE_FACTS).back().message.header().ShortDebugString(),
                AllOf(HasSubstr("pack_number: 2"), HasSubstr(R"("USER_ID" property_value: "user-alice")")));
}

TEST_F(Uploads, TheFlushSendsEveryPackBehindAnUploadInFlightAndRunsNoCallback)
{
    auto* alice = SignIn("alice");
    auto upload = HoldAnUpload();
    velda5_fact("GAME:queued");
    UpdateAfter(A_LONG_TIME);
    ReadBoard(alice);
    velda5_fact("GAME:last words");
    on_line = [&](std::string_view line) {
        if (line.find("Facts pack queued") != line.npos)
            upload.Release();
    };

    EXPECT_EQ(velda5_fact_flush("crash"), VELDA5_SUCCESS);

    EXPECT_THAT(GameFacts(), ElementsAre(EndsWith("held"), EndsWith("last words"), EndsWith("queued")));
    EXPECT_FALSE(velda5_is_executing_requests());
    EXPECT_THAT(results, IsEmpty());
    EXPECT_EQ(Await().code, VELDA5_SUCCESS);
}

TEST_F(Uploads, TheFlushGetsPastATableThatIsFullOfTheGamesCalls)
{
    auto* alice = SignIn("alice");
    while (results.empty())
        ReadBoard(alice);
    velda5_fact("GAME:last words");

    velda5_fact_flush("crash");

    EXPECT_THAT(GameFacts(), ElementsAre(EndsWith("last words")));
    EXPECT_THAT(results, SizeIs(1));
}

TEST_F(Uploads, TheFlushWorksFromACallbackAndKeepsTheFactsWhileNobodyIsOnline)
{
    velda5_fact("GAME:early");
    velda5_fact_flush("offline");
    auto* alice = SignIn("alice");
    on_result = [&] {
        velda5_fact("GAME:from a callback");
        velda5_fact_flush("callback");
        EXPECT_THAT(GameFacts(), ElementsAre(EndsWith("early"), EndsWith("from a callback")));
    };

    Await(ReadBoard(alice));
    EXPECT_THAT(results, IsEmpty());
}

TEST_F(Uploads, TheFlushGivesUpAfterThirtySeconds)
{
    SignIn("alice");
    HoldAnUpload();
    const uint64_t start = clock.Tick();
    clock.AdvanceAtEachTick(100);

    velda5_fact_flush("stuck");

    EXPECT_THAT(clock.Tick() - start, AllOf(Gt(30'000u), Lt(32'000u)));
    EXPECT_TRUE(velda5_is_executing_requests());
}

} // namespace
} // namespace Quill::Testing
