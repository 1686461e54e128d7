// The studio's telemetry: its events go to the studio's service in the studio player's name, and the platform's go to
// the platform's.

#include "Telemetry/TelemetryService.stub.h"
#include "TelemetryService/KovaTelemetryService.stub.h"
#include "support/kova_test.h"

namespace Quill::Testing {
namespace {

constexpr auto SEND_STUDIO_TELEMETRY = Holmvik::Api::Telemetry::TelemetryApi::SendTelemetryPack;
constexpr auto SEND_PLATFORM_TELEMETRY = Velda::Api::Telemetry::TelemetryApi::SendTelemetryPack;
/// Longer than either stream keeps what it holds.
constexpr uint64_t A_LONG_TIME = 1'000'000;

using KovaTelemetry = KovaTest;

auto EventsOf(const std::vector<LocalBackend::ReceivedEvent>& events)
{
    Texts texts;
    for (const auto& event : events)
        texts.push_back(event.user_id + " " + event.entry.event_type() + " " + event.entry.json_params());
    return texts;
}

TEST_F(KovaTelemetry, EachStreamsEventsReachOnlyItsOwnService)
{
    SignIn("alice");
    SignInKova("bob");

    EXPECT_TRUE(velda5_kova_telemetry_event("studio_event", 1, R"({"level":2})"));
    EXPECT_TRUE(velda5_telemetry_typed_event("platform_event", 1, "{}"));
    UpdateAfter(A_LONG_TIME);
    Settle();

    EXPECT_THAT(EventsOf(backend.StudioEvents()), ElementsAre(R"(user-bob studio_event {"level":2})"));
    EXPECT_THAT(EventsOf(backend.Events()), ElementsAre("user-alice platform_event {}"));
    const auto request = backend.Requests(SEND_STUDIO_TELEMETRY).at(0).message;
    EXPECT_THAT(request.header().ShortDebugString(),
                MatchesRegex("pack_number: 1 start_time: [0-9]+ end_time: [0-9]+ init_time: [0-9]+ "
                             "format: TELEMETRY_PACK_FORMAT_JSON_BASED version \\{ major: 3 \\} "
                             "options \\{ is_compressed: true \\}"));
    EXPECT_EQ(request.user_context().data().user_identity(), "user-bob");
    EXPECT_EQ(backend.CountRequests(SEND_PLATFORM_TELEMETRY), 1u);
    EXPECT_THAT(TakeLines("Holmvik/Api/Telemetry/SendTelemetryPackRequest"),
                ElementsAre("Holmvik/Api/Telemetry/SendTelemetryPackRequest:log_empty"));
}

TEST_F(KovaTelemetry, EventsWaitForTheStudiosSessionAndEachHasItsOwnId)
{
    velda5_term();
    EXPECT_FALSE(velda5_kova_telemetry_event("early", 1, "{}"));
    EXPECT_FALSE(velda5_kova_telemetry_context_add("name", "value"));
    EXPECT_FALSE(velda5_kova_telemetry_context_remove("name"));
    Restart();

    EXPECT_TRUE(velda5_kova_telemetry_event("waiting", 1, "{}"));
    EXPECT_TRUE(velda5_kova_telemetry_event(nullptr, 4294967295u, nullptr));
    SignIn("alice");
    CreateKova();
    UpdateAfter(A_LONG_TIME);
    Settle();
    EXPECT_EQ(backend.CountRequests(SEND_STUDIO_TELEMETRY), 0u);

    SignInKova("bob");
    UpdateAfter(A_LONG_TIME);
    Settle();

    const auto events = backend.StudioEvents();
    ASSERT_THAT(events, SizeIs(2));
    EXPECT_THAT(EventsOf(events), ElementsAre("user-bob waiting {}", "user-bob  "));
    EXPECT_EQ(events[1].entry.version(), -1);
    EXPECT_THAT(events[0].entry.event_uid(), SizeIs(36));
    EXPECT_NE(events[0].entry.event_uid(), events[1].entry.event_uid());
    EXPECT_THAT(backend.Events(), IsEmpty());
}

TEST_F(KovaTelemetry, WithoutAnEndpointForTheServiceNothingIsSentAndTheSessionStays)
{
    DropEndpointOfNextKovaSignIn(Holmvik::Api::Telemetry::TelemetryApi::SERVICE_NAME);
    SignInKova("bob");
    EXPECT_TRUE(velda5_kova_telemetry_event("refused", 1, "{}"));
    UpdateAfter(A_LONG_TIME);
    Settle();
    EXPECT_EQ(backend.CountRequests(SEND_STUDIO_TELEMETRY), 0u);
    EXPECT_EQ(velda5_kova_get_connection_state(), ONLINE);

    // The stream drops a pack that every sender has refused.
    velda5_kova_disconnect();
    AwaitKovaEnd();
    SignInKova("bob");
    EXPECT_TRUE(velda5_kova_telemetry_event("sent", 1, "{}"));
    UpdateAfter(A_LONG_TIME);
    Settle();

    EXPECT_THAT(EventsOf(backend.StudioEvents()), ElementsAre("user-bob sent {}"));
}

TEST_F(KovaTelemetry, ContextsAreNotImplementedAndPacksCarryNone)
{
    SignInKova("bob");

    EXPECT_TRUE(velda5_kova_telemetry_context_add("mode", "ranked"));
    EXPECT_TRUE(velda5_kova_telemetry_context_remove("mode"));
    EXPECT_TRUE(velda5_kova_telemetry_event("match", 1, "{}"));
    UpdateAfter(A_LONG_TIME);
    Settle();

    EXPECT_THAT(TakeAssertions(), ElementsAre("false (AES::UpdateContext not implemented!!!)",
                                              "false (AES::RemoveContext not implemented!!!)"));
    EXPECT_EQ(backend.Requests(SEND_STUDIO_TELEMETRY).at(0).message.header().context_size(), 0);
}

} // namespace
} // namespace Quill::Testing
