// The frame: starting, ticking and ending.

#include "build_settings.h"
#include "quill.h"
#include "support/backend_test.h"
#include "support/library_test.h"
#include "support/packs.h"
#include "support/scoped_variable.h"

#include <google/protobuf/stubs/common.h>
#if GOOGLE_PROTOBUF_VERSION < 4022000
#include <google/protobuf/stubs/logging.h>
#endif

#include <latch>
#include <stdexcept>
#include <thread>

namespace Quill::Testing {
namespace {

using Frame = UnstartedLibraryTest;
using FrameOnline = BackendTest;

#if GOOGLE_PROTOBUF_VERSION < 4022000
/// The handler of protobuf's log that is in place, where the library's protobuf is also the test's.
google::protobuf::LogHandler* ProtobufLogHandler()
{
    google::protobuf::LogHandler* const current = google::protobuf::SetLogHandler(nullptr);
    google::protobuf::SetLogHandler(current);
    return current;
}
#endif

TEST_F(Frame, StartsOnceEndsAndStartsAgain)
{
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_FALSE(velda5_is_initialized());
        ASSERT_EQ(Start(), VELDA5_SUCCESS);
        EXPECT_THAT(TakeLines("cpp version"), ElementsAre("QUILL/CORE: velda5 cpp version light-5.9.0.155-default"));

        EXPECT_EQ(Start(), VELDA5_SDK_CANCELLED);
        EXPECT_EQ(velda5_init(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), VELDA5_SDK_CANCELLED);
        EXPECT_TRUE(velda5_is_initialized());
        EXPECT_STREQ(GetKernelVersion(), "1.2.3");
        EXPECT_EQ(GetEnvironmentFlag(), environment.environment_flag++);

        TakeLines("QUILL/CORE: ");
        EXPECT_EQ(velda5_disconnect_everything(), VELDA5_SUCCESS);
        EXPECT_THAT(TakeLines("QUILL/CORE: "), ElementsAre("QUILL/CORE: shutdown called"));

        velda5_term();
        EXPECT_THAT(TakeLines("TERM"), ElementsAre("QUILL/ADF:ADF_STREAM_TERM"));
        EXPECT_EQ(heap.LiveBlocks(), 0u);
    }
}

TEST_F(Frame, EveryExportIsHarmlessBeforeTheStartAndAfterTheEnd)
{
    for (int round = 0; round < 2; ++round)
    {
        velda5_update();
        velda5_term();
        velda5_simple_log("GAME", 0, "text");
        velda5_fact_enable_debug_mode();
        velda5_fact_send_now();
        velda5_retreive_memory_status(nullptr);
        EXPECT_EQ(velda5_disconnect_everything(), VELDA5_SDK_INVALID_STATE);
        EXPECT_EQ(velda5_fact_flush(nullptr), VELDA5_SUCCESS);
        EXPECT_FALSE(velda5_fact("GAME:fact"));
        EXPECT_FALSE(velda5_fact_context_add("key", "value"));
        EXPECT_FALSE(velda5_fact_context_remove("key"));
        EXPECT_FALSE(velda5_telemetry_typed_event("type", 1, "{}"));
        EXPECT_FALSE(velda5_is_executing_requests());
        EXPECT_STREQ(velda5_get_sdk_version(), "light-5.9.0.155-default");
        EXPECT_THAT(TakeLines(), IsEmpty());

        ASSERT_EQ(Start(), VELDA5_SUCCESS);
        velda5_term();
        TakeLines();
    }
}

TEST_F(Frame, RefusedArgumentsLeaveItReadyForAnotherTry)
{
    velda5_memory_hooks partial = hooks;
    partial.msize = nullptr;

    EXPECT_EQ(velda5_init("T", nullptr, &kova_environment, "1", nullptr, &hooks), VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(velda5_init("T", &environment, nullptr, "1", nullptr, &hooks), VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(velda5_init("T", &environment, &kova_environment, nullptr, nullptr, &hooks),
              VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(velda5_init("T", &environment, &kova_environment, "", nullptr, &partial), VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(velda5_init("T", &environment, &kova_environment, "1", nullptr, &partial), VELDA5_INVALID_ARGUMENT);
    EXPECT_FALSE(velda5_is_initialized());

    environment.title_id = kova_environment.title_id = nullptr;
    EXPECT_EQ(velda5_init(nullptr, &environment, &kova_environment, "1", nullptr, nullptr), VELDA5_SUCCESS);
    EXPECT_TRUE(velda5_fact_context_add("stored", "without a log callback"));
    EXPECT_EQ(heap.Requests(), 0u);
}

TEST_F(Frame, OfSeveralThreadsThatStartItAtOnceOneSucceeds)
{
    InFreshProcess([&] {
        std::array<uint32_t, 4> results{};
        std::latch all_there(results.size());
        std::vector<std::jthread> threads;
        threads.reserve(results.size());
        for (uint32_t& result : results)
            threads.emplace_back([&] {
                all_there.arrive_and_wait();
                result = Start();
            });
        threads.clear();

        EXPECT_THAT(results, UnorderedElementsAre(VELDA5_SUCCESS, VELDA5_SDK_CANCELLED, VELDA5_SDK_CANCELLED,
                                                  VELDA5_SDK_CANCELLED));
    });
}

TEST_F(Frame, AStartThatRunsOutOfMemoryAtAnyPointGivesEveryBlockBack)
{
    ASSERT_EQ(Start(), VELDA5_SUCCESS);
    const std::size_t requests = heap.Requests();
    velda5_term();

    int failures = 0;
    for (std::size_t successes = 0; successes < requests; ++successes)
    {
        // A block that libcurl lacks does not fail the start: it fails the requests.
        heap.FailAfter(successes);
        const uint32_t result = Start();
        ASSERT_EQ(result, velda5_is_initialized() ? VELDA5_SUCCESS : VELDA5_SDK_INTERNAL_ERROR);
        if (result == VELDA5_SUCCESS)
            velda5_term();
        else
            ++failures;
        EXPECT_EQ(heap.LiveBlocks(), 0u);
    }
    EXPECT_GE(failures, 5);
}

TEST_F(Frame, TheEnvironmentsChooseTheDispatchers)
{
    if (!ENVIRONMENT_OVERRIDES)
        GTEST_SKIP() << "this build ignores the environment";

    const ScopedVariable variables[] = {
        {"VELDA5_PRODUCTION_HOST", "production.test"},
        {"VELDA5_STAGING_HOST", "staging.test:8443"},
        {"VELDA5_KOVA_HOST", "[::1]"},
        {"VELDA5_KOVA_STUDIO_HOST", "[::1]:9"},
        {"VELDA5_KOVA_STAGING_HOST", "kova.test:9x"},
    };
    const struct
    {
        const char* title_id;
        uint32_t kind;
        std::string platform;
        std::string kova;
    } cases[] = {
        {"title", VELDA5_KOVA_ENVIRONMENT_DEFAULT, "production.test:11701", "[::1]:11701"},
        {"Stage", VELDA5_KOVA_ENVIRONMENT_STUDIO, "staging.test:8443", "[::1]:9"},
        {"stage", VELDA5_KOVA_ENVIRONMENT_STAGING, "staging.test:8443", "kova.test:0"},
        {"", 7, "production.test:11701", "[::1]:11701"},
    };
    for (const auto& each : cases)
    {
        environment.title_id = each.title_id;
        kova_environment.kind = each.kind;
        ASSERT_EQ(Start(), VELDA5_SUCCESS);
        EXPECT_THAT(TakeLines("eds endpoint"),
                    ElementsAre("QUILL/CORE: velda5 eds endpoint " + each.platform + " (https)",
                                "QUILL/CORE: kova eds endpoint " + each.kova + " (https)"));
        velda5_term();
    }

    const ScopedVariable no_hosts[] = {{"VELDA5_PRODUCTION_HOST", ""}, {"VELDA5_KOVA_HOST", ""}};
    ASSERT_EQ(Start(), VELDA5_SUCCESS);
    EXPECT_THAT(TakeLines("eds endpoint"), IsEmpty());
}

TEST_F(Frame, MoreThanFiveSecondsBetweenTwoTicksAreASpike)
{
    ASSERT_EQ(Start(), VELDA5_SUCCESS);

    UpdateAfter(60'000);
    UpdateAfter(5000);
    UpdateAfter(5001);
    UpdateAfter(0);

    EXPECT_THAT(TakeLines("SPIKE"),
                ElementsAre("QUILL/CORE/CHECKERS,SPIKE,ERRORTAG=updateSpike: quill update spike detected! "
                            "5001 ms since last update."));
}

TEST_F(Frame, FromACallbackATickDoesNothingAndTheEndWaitsForTheOuterCall)
{
    ASSERT_EQ(Start(), VELDA5_SUCCESS);
    velda5_update();
    on_line = [&](std::string_view line) {
        if (line.find("SPIKE") == std::string_view::npos)
            return;
        UpdateAfter(6000);
        velda5_term();
        EXPECT_FALSE(velda5_is_initialized());
    };

    UpdateAfter(6000);

    EXPECT_THAT(TakeLines("SPIKE"), SizeIs(1));
    EXPECT_FALSE(velda5_is_initialized());
    EXPECT_EQ(heap.LiveBlocks(), 0u);
}

TEST_F(Frame, ALogCallbackThatThrowsStopsNothing)
{
    on_line = [](std::string_view) { throw std::runtime_error("from the game"); };

    ASSERT_EQ(Start(), VELDA5_SUCCESS);
    EXPECT_TRUE(velda5_fact_context_add("key", "value"));
    velda5_term();
    EXPECT_FALSE(velda5_is_initialized());
}

TEST_F(Frame, ThreadsMayKeepWritingWhileItEndsAndStartsAgain)
{
    InFreshProcess([&] {
        log_callback = nullptr;
        std::atomic<int> stored = 0;
        const auto write = [&](const std::stop_token& stop) {
            while (!stop.stop_requested())
                stored += velda5_fact("GAME:%s", "fact") && velda5_telemetry_typed_event("type", 1, "{}");
        };
        const std::jthread writers[] = {std::jthread(write), std::jthread(write)};

        for (int round = 0; round < 10; ++round)
        {
            ASSERT_EQ(Start(), VELDA5_SUCCESS);
            for (const int before = stored; stored < before + 100;)
                velda5_update();
            velda5_term();
        }
    });
}

#if GOOGLE_PROTOBUF_VERSION < 4022000
TEST_F(FrameOnline, ProtobufComplainsToTheGamesStandardErrorOnlyWhereItIsTheGamesOwn)
{
    using namespace std::string_literals;
    // A board whose id is not UTF-8.
    const std::string garbled = LocalBackend::Frame("\x0A\x04\x0A\x02\xC3\x28"s);
    velda5_term();
    // Protobuf's own, which writes to standard error.
    google::protobuf::LogHandler* const standard = ProtobufLogHandler();
    ASSERT_NE(standard, nullptr);

    Restart();
    auto* alice = SignIn("alice");
    backend.Next(LeaderboardsApi::GetLeaderboards)
        .Raw("HTTP/1.1 200 OK\r\ngrpc-status: 0\r\nConnection: close\r\n\r\n" + garbled);
    internal::CaptureStderr();
    const uint32_t code = Await(ReadBoard(alice)).code;
    const std::string written = internal::GetCapturedStderr();

    EXPECT_EQ(code, VELDA5_SDK_PARSE_ERROR);
    if (PROTOBUF_IS_PRIVATE)
        EXPECT_EQ(written, "");
    else
        EXPECT_THAT(written, HasSubstr("invalid UTF-8"));
    velda5_term();
    EXPECT_EQ(ProtobufLogHandler(), standard);
}
#endif

} // namespace
} // namespace Quill::Testing
