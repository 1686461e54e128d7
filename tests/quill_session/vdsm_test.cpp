// The development server manager session: it registers, polls, hands the first pending session to the game server's
// session, and ends itself.

#include "ServerManagerConfiguration/DevDSMConfigurationService.stub.h"
#include "support/server_test.h"

#include <algorithm>
#include <utility>

namespace Quill::Testing {
namespace {

using namespace Velda::Api::ServerManagerConfiguration;
using Api = DevDSMConfigurationApi;

// The change with which a handover ends the manager. It disconnects with a success code, which
// sets this end apart from the refusals.
const Change SESSION_RECEIVED{DISCONNECTING, VELDA5_SUCCESS, "Session received."};
// The wait between two polls in milliseconds when a test does not plan another answer: after 1999
// no poll is sent, after 2000 one is.
constexpr uint64_t REFRESH_MS = 2000;

// Sets up a game server and a manager, both still offline. The manager's changes are kept apart
// from the server's, so a test can tell which of the two went through a state.
class Manager : public ServerTest
{
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        manager_changes.clear();
        // The server has to exist first; without it the creation of the manager answers
        // VELDA5_SDK_NOT_FOUND.
        ASSERT_EQ(CreateServer(), VELDA5_SUCCESS);
        ASSERT_EQ(velda5_vdsm_create_once(TITLE_SECRET, CollectManager), VELDA5_SUCCESS);
    }

    // Starts the manager's connection and returns the code at once. The manager is connecting when
    // this succeeds, and the rest happens while the test pumps.
    uint32_t Activate() { return velda5_server_simple_activate_vdsm(&info); }

    /// Connects the manager, and pumps until its first poll has been answered.
    void AwaitRegistration()
    {
        // A failed assertion leaves this helper and not the test that called it, so the test goes
        // on with a manager that is not registered.
        ASSERT_EQ(Activate(), VELDA5_SUCCESS);
        // Online comes with the registration, and the first poll follows it. Settle is what
        // carries that poll through to its answer.
        PumpUntil([] { return velda5_vdsm_get_connection_state() == ONLINE; });
        Settle();
    }

    static void AwaitManagerOffline()
    {
        // Offline is also the state before an activation, so this has to follow a successful
        // Activate, which leaves that state before it returns.
        PumpUntil([] { return velda5_vdsm_get_connection_state() == OFFLINE; });
    }

    static void CollectManager(uint32_t state, uint32_t code, const char* message)
    {
        manager_changes.push_back({state, code, message});
    }

    // Static because CollectManager is passed as a plain function pointer. It survives the test,
    // so SetUp empties it.
    static inline Changes manager_changes;
};

using ManagerCreation = BackendTest;

TEST_F(ManagerCreation, TheManagerComesAfterTheServerAndOnceForEachStart)
{
    const velda5_session_config config{TITLE_SECRET, {.session = nullptr}, nullptr, 0};
    const velda5_server_simple_activate_info info{};
    // The fixture hands over a running library; ending it shows what the exports answer when there
    // is none.
    velda5_term();
    EXPECT_EQ(velda5_vdsm_create_once(nullptr, nullptr), VELDA5_SDK_NOT_INITIALIZED);
    EXPECT_EQ(velda5_server_simple_activate_vdsm(&info), VELDA5_SDK_NOT_INITIALIZED);
    // Has nothing to disconnect and returns nothing, so the state read after it is what shows that
    // it did no harm.
    velda5_vdsm_disconnect();
    EXPECT_EQ(velda5_vdsm_get_connection_state(), OFFLINE);

    // The second round shows that "once" counts for each start of the library: after Restart both
    // creations succeed again.
    for (int round = 0; round < 2; ++round)
    {
        Restart();
        EXPECT_EQ(velda5_vdsm_create_once(nullptr, nullptr), VELDA5_SDK_NOT_FOUND);
        ASSERT_EQ(velda5_server_create_once(&config), VELDA5_SUCCESS);
        // The server alone is not enough, since the activation goes through the manager, which
        // does not exist yet.
        EXPECT_EQ(velda5_server_simple_activate_vdsm(&info), VELDA5_SDK_NOT_INITIALIZED);
        EXPECT_EQ(velda5_vdsm_create_once(nullptr, nullptr), VELDA5_SUCCESS);
        EXPECT_EQ(velda5_vdsm_create_once(nullptr, nullptr), VELDA5_SDK_BUSY);

        // A null info is refused before anything changes: the manager stays offline, and the next
        // activation with a real one still succeeds.
        EXPECT_EQ(velda5_server_simple_activate_vdsm(nullptr), VELDA5_SDK_INVALID_PARAMETER);
        EXPECT_EQ(velda5_vdsm_get_connection_state(), OFFLINE);
        EXPECT_EQ(velda5_server_simple_activate_vdsm(&info), VELDA5_SUCCESS);
        // The state has moved although nothing has been pumped, which is why the second activation
        // is refused straight away.
        EXPECT_EQ(velda5_vdsm_get_connection_state(), CONNECTING);
        EXPECT_EQ(velda5_server_simple_activate_vdsm(&info), VELDA5_SDK_INVALID_STATE);
    }
}

TEST_F(Manager, ItRegistersPollsAndHandsTheFirstPendingSessionToTheServer)
{
    AwaitRegistration();
    // Takes the changes out, so the list checked after the handover begins with the handover.
    EXPECT_THAT(std::exchange(manager_changes, {}), ElementsAre(Change{CONNECTING}, Change{ONLINE}));
    EXPECT_THAT(TakeLines("QUILL/SESSION/VDSM"), ElementsAre("QUILL/SESSION/VDSM:vdsm online with id [dsm-1]"));

    const auto sign_in = backend.Requests(AuthorizationApi::SignInTool).at(0).message;
    EXPECT_EQ(
        sign_in.ShortDebugString(),
        R"(versions { name: "Velda.Api.Auth.AuthorizationApi" version { major: 5 minor: 4 } })"
        R"( versions { name: "Velda.Api.ServerManagerConfiguration.DevDSMConfigurationApi" version { major: 5 } })"
        R"( title { title_id: "title-id" title_secret: "the-title-secret" })");
    const auto registration = backend.Requests(Api::Register).at(0).message;
    EXPECT_EQ(registration.version(), "1.2.3");
    // The id comes from the answer to the registration, and the context is the same in both
    // requests, byte for byte.
    const auto poll = backend.Requests(Api::GetPendingSessions).at(0).message;
    EXPECT_EQ(poll.server_manager_id(), "dsm-1");
    EXPECT_EQ(poll.context().SerializeAsString(), registration.context().SerializeAsString());

    // The backend names the wait.
    UpdateAfter(REFRESH_MS - 1);
    Settle();
    EXPECT_EQ(backend.CountRequests(Api::GetPendingSessions), 1u);
    const PendingSession first = backend.OpenGameSession("first");
    const PendingSession second = backend.OpenGameSession("second");
    // Appended to the answer, so `second` stands behind what the backend has listed. With more
    // than one session on offer, the manager must still take the first.
    backend.Next(Api::GetPendingSessions).Edit([&](auto& answer) { *answer.add_sessions() = second; });
    UpdateAfter(1);
    AwaitManagerOffline();

    EXPECT_THAT(manager_changes, ElementsAre(SESSION_RECEIVED, Change{OFFLINE}));
    EXPECT_THAT(TakeLines("QUILL/SESSION/VDSM"), ElementsAre("QUILL/SESSION/VDSM:quill_server_activate_internal [0]"));
    // The manager gives its id back on the way out, with the context under which it registered.
    const auto unregistration = backend.Requests(Api::Unregister).at(0).message;
    EXPECT_EQ(unregistration.id(), "dsm-1");
    EXPECT_EQ(unregistration.context().SerializeAsString(), registration.context().SerializeAsString());
    // The manager being offline does not mean that the server is active yet; its own connection
    // needs more pumping.
    PumpUntil([] { return !activations.empty(); });
    EXPECT_THAT(server_changes, ElementsAre(Change{CONNECTING}, Change{ONLINE}));
    EXPECT_THAT(activations, ElementsAre(FieldsAre(_, "first", VELDA5_SUCCESS, "")));
    // The ticket and the token must both be those of the first session, since a server that mixed
    // two pending sessions could still report an activation.
    EXPECT_EQ(backend.Requests(AuthorizationApi::SignInVeldaAuthTicket).at(0).message.velda_auth_ticket(),
              first.velda_auth_ticket());
    EXPECT_EQ(backend.Requests(SessionControlServerApi::ActivateSession).at(0).message.server_token(),
              first.server_token());
}

TEST_F(Manager, EachRefusalEndsTheSessionWithItsReason)
{
    using Velda::Api::Auth::SignInToolResponse;
    // Makes a plan out of an edit of the sign-in answer. The edit is captured by copy because the
    // plan runs in the loop below, long after this parameter is gone.
    const auto sign_in_answer = [&](const std::function<void(SignInToolResponse&)>& edit) {
        return [&, edit] { backend.Next(AuthorizationApi::SignInTool).Edit(edit); };
    };
    const Change no_endpoints{DISCONNECTING, VELDA5_SDK_NO_SERVICE_ENDPOINT, "No available Endpoints."};
    // A row holds what to break, the reason to expect, and how many registrations and polls get
    // through before the end. The registration without an id has 1 and 0: it was sent, but gave
    // the manager nothing to poll with.
    const struct
    {
        const char* refusal;
        std::function<void()> plan;
        Change reason;
        std::size_t registrations;
        std::size_t polls;
    } cases[] = {
        {"an environment that is not ready",
         [&] {
             backend.Next(EndpointDispatcherApi::GetEnvironmentInfo).Edit([](auto& answer) {
                 answer.mutable_environment()->set_status(Velda::Api::EndpointDispatcher::ENVIRONMENT_STATUS_UNKNOWN);
             });
         },
         {DISCONNECTING, VELDA5_SDK_ENDPOINTS_DISPATCHER_NO_DEFAULT_ENVIRONMENT, ""},
         0,
         0},
        {"a sign-in without endpoints", sign_in_answer([](auto& answer) { answer.clear_endpoints(); }), no_endpoints, 0,
         0},
        // The manager service's endpoint comes last.
        {"a sign-in without the manager service",
         sign_in_answer([](auto& answer) { answer.mutable_endpoints()->RemoveLast(); }), no_endpoints, 0, 0},
        {"a registration without an id",
         [&] { backend.Next(Api::Register).Edit([](auto& answer) { answer.clear_id(); }); },
         {DISCONNECTING, VELDA5_SDK_PARSE_ERROR, "VDSM id received is invalid."},
         1,
         0},
        {"a failed poll",
         [&] { backend.Next(Api::GetPendingSessions).Fail(VELDA5_UNAVAILABLE, "down"); },
         {DISCONNECTING, VELDA5_UNAVAILABLE,
          "[Velda.Api.Auth.AuthorizationApi]->[Velda.Api.ServerManagerConfiguration.GetPendingSessionsResponse down]"},
         1,
         1},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.refusal);
        // The rows share one backend, whose counts go on rising, so each row is judged by the
        // difference. That a row can activate at all shows that the refusal before it left the
        // manager usable.
        const std::size_t registrations = backend.CountRequests(Api::Register);
        const std::size_t polls = backend.CountRequests(Api::GetPendingSessions);
        const std::size_t unregistrations = backend.CountRequests(Api::Unregister);
        // The plan has to be in place before the activation, which sends the request that it is
        // meant for.
        each.plan();

        ASSERT_EQ(Activate(), VELDA5_SUCCESS);
        AwaitManagerOffline();

        const Changes changes = std::exchange(manager_changes, {});
        EXPECT_THAT(changes, Contains(each.reason));
        // Only a registered manager polls, and it is online then.
        EXPECT_EQ(static_cast<std::size_t>(std::ranges::count(changes, ONLINE, &Change::state)), each.polls);
        EXPECT_EQ(changes.back(), Change{OFFLINE});
        EXPECT_EQ(backend.CountRequests(Api::Register) - registrations, each.registrations);
        EXPECT_EQ(backend.CountRequests(Api::GetPendingSessions) - polls, each.polls);
        // Only a manager with an id has one to give back.
        EXPECT_EQ(backend.CountRequests(Api::Unregister) - unregistrations, each.polls);
    }
    // None of the failed attempts may have touched the game server's own session.
    EXPECT_THAT(server_changes, IsEmpty());
}

TEST_F(Manager, PollsFollowEachOtherAtTheNamedIntervalAndNeverOverlap)
{
    // The returned edit holds the seconds by copy, as it is called after this function has
    // returned.
    const auto refresh_after = [](int32_t seconds) {
        return [=](GetPendingSessionsResponse& answer) { answer.set_refresh_after_seconds(seconds); };
    };
    // Zero seconds make the second poll due at once, so the test reaches the one it holds without
    // moving the clock.
    backend.Next(Api::GetPendingSessions).Edit(refresh_after(0));
    // Three million seconds do not wrap around to a poll that is due at once.
    const auto held = backend.Next(Api::GetPendingSessions).Hold().Edit(refresh_after(3'000'000));
    ASSERT_EQ(Activate(), VELDA5_SUCCESS);
    PumpUntil([&] { return held.HasArrived(); });
    // Five frames of 2000 ms pass while the second poll is unanswered. The count stays at 2, so
    // the elapsed time starts no third beside it.
    for (int frame = 0; frame < 5; ++frame)
        UpdateAfter(REFRESH_MS);
    EXPECT_EQ(backend.CountRequests(Api::GetPendingSessions), 2u);

    held.Release();
    Settle();
    // 3,000,000 seconds are 3,000,000,000 ms, more than a signed 32-bit number holds. The wait
    // counts from the answer, so the ten seconds before the release do not shorten it.
    UpdateAfter(3'000'000'000 - 1);
    Settle();
    EXPECT_EQ(backend.CountRequests(Api::GetPendingSessions), 2u);
    UpdateAfter(1);
    PumpUntil([&] { return backend.CountRequests(Api::GetPendingSessions) == 3; });
}

TEST_F(Manager, AManagerThatIsAskedToEndUnregisters)
{
    AwaitRegistration();
    velda5_vdsm_disconnect();
    AwaitManagerOffline();

    EXPECT_THAT(manager_changes,
                ElementsAre(Change{CONNECTING}, Change{ONLINE},
                            Change{DISCONNECTING, VELDA5_SUCCESS, "Disconnect called"}, Change{OFFLINE}));
    EXPECT_THAT(TakeLines("QUILL/CORE: disconnect"), ElementsAre("QUILL/CORE: disconnect vdsm called"));
    EXPECT_EQ(backend.Requests(Api::Unregister).at(0).message.id(), "dsm-1");
    // Connected again, it registers anew.
    manager_changes.clear();
    // The same manager can be activated again without a new creation. The backend then gives it
    // the next id, and its polls must use that instead of the old one.
    AwaitRegistration();
    EXPECT_EQ(backend.Requests(Api::GetPendingSessions).back().message.server_manager_id(), "dsm-2");
}

TEST_F(Manager, APlayerReachesTheServerThatTheManagerActivatedAndIsRejected)
{
    // Static because `polled` is passed as a plain function pointer and so cannot capture. Cleared
    // by hand, since it keeps its content if the test runs again in the same process.
    static std::vector<int32_t> statuses;
    statuses.clear();
    AwaitRegistration();
    auto* alice = SignIn("alice");
    ASSERT_EQ(velda5_session_control_connect(alice, nullptr), VELDA5_SUCCESS);
    const auto created = [](const char* /*id*/, void* /*context*/, uint32_t code) { Collect(code, ""); };
    const auto polled = [](const char*, velda5_session_control_accept_client_result* result, uint32_t code) {
        EXPECT_EQ(code, VELDA5_SUCCESS);
        statuses.push_back(result->status);
        // The callback owns the result and releases it once the status has been copied.
        velda5_release_session_control_accept_client_result(result);
    };
    EXPECT_EQ(
        Await(velda5_session_control_try_to_create_session(alice, "local", "map=desert", nullptr, created, 1, polled))
            .code,
        VELDA5_SUCCESS);

    // The manager's next poll takes the game session, and the server activates with it.
    PumpUntil([&] {
        clock.Advance(1000);
        return !members.empty();
    });
    EXPECT_THAT(manager_changes, Contains(SESSION_RECEIVED));
    EXPECT_THAT(activations, ElementsAre(FieldsAre(_, "map=desert", VELDA5_SUCCESS, "")));
    EXPECT_STREQ(members[0]->user_identity, "user-alice");
    velda5_server_simple_client_reject(members[0]->client_key);
    PumpUntil([&] {
        clock.Advance(1000);
        // The player may be told several times that the decision is pending. Those answers are
        // passed over until one that settles it arrives.
        return !statuses.empty() && statuses.back() != VELDA5_ACCEPT_STATUS_PENDING;
    });

    EXPECT_EQ(statuses.back(), VELDA5_ACCEPT_STATUS_REJECTED);
    EndServer();
}

} // namespace
} // namespace Quill::Testing
