// Session control on a client: data centres, game sessions, and the polls of their servers, against a real server.

#include "support/server_test.h"

#include <algorithm>
#include <span>

namespace Quill::Testing {
namespace {

struct Poll
{
    std::string game_session_id;
    int32_t status;
    std::string key;
    std::string connection_info;
    uint32_t code;
};

class SessionControl : public ServerTest
{
protected:
    SessionControl()
    {
        polls.clear();
        created.clear();
        data_centers.clear();
    }

    static void CollectPoll(const char* game_session_id, velda5_session_control_accept_client_result* result,
                            uint32_t code)
    {
        polls.push_back({game_session_id, result->status,
                         std::string(reinterpret_cast<const char*>(result->key), result->key_size),
                         result->connection_info, code});
        velda5_release_session_control_accept_client_result(result);
    }

    static void CollectCreated(const char* game_session_id, void* /*context*/, uint32_t code)
    {
        created.emplace_back(game_session_id, code);
    }

    static void CollectDataCenters(velda5_session_control_data_center* array, uint64_t count, void* context,
                                   uint32_t code)
    {
        for (const auto& data_center : std::span(array, count))
            data_centers.push_back(data_center.data_center_id);
        velda5_release_session_control_data_centers_array(array, count);
        Collect(code, static_cast<const char*>(context));
    }

    /// A signed-in client whose session control is on.
    velda5_session* Connect(const char* login)
    {
        auto* client = SignIn(login);
        EXPECT_EQ(velda5_session_control_connect(client, nullptr), VELDA5_SUCCESS);
        return client;
    }

    /// Creates a game session and waits for its id.
    std::string CreateGameSession(velda5_session* client, uint8_t poll_server = 1)
    {
        EXPECT_EQ(velda5_session_control_try_to_create_session(client, "local", "map=desert", nullptr, CollectCreated,
                                                               poll_server, CollectPoll),
                  VELDA5_SUCCESS);
        PumpUntil([] { return !created.empty(); });
        EXPECT_EQ(created.back().second, VELDA5_SUCCESS);
        return created.back().first;
    }

    /// Activates the server for the game session of that id.
    void ActivateServerFor(const std::string& game_session_id)
    {
        const auto pending = backend.PendingSessions();
        const auto found = std::ranges::find(pending, game_session_id, &PendingSession::game_session_id);
        ASSERT_NE(found, pending.end());
        EXPECT_THAT(CreateServer(), AnyOf(VELDA5_SUCCESS, VELDA5_SDK_BUSY));
        ASSERT_EQ(Activate(*found), VELDA5_SUCCESS);
    }

    /// Frames a second apart, which is as often as polls go out, until the condition holds.
    void PumpSeconds(const std::function<bool()>& condition)
    {
        PumpUntil([&] {
            clock.Advance(1000);
            return condition();
        });
    }

    static inline std::vector<Poll> polls;
    static inline std::vector<std::pair<std::string, uint32_t>> created;
    static inline Texts data_centers;
};

TEST_F(SessionControl, AClientCreatesAGameSessionWhoseServerAdmitsIt)
{
    auto* alice = SignIn("alice");
    static velda5_session* told = nullptr;
    const auto changed = [](velda5_session* client, uint32_t state, uint32_t code, const char* message) {
        told = client;
        Collect(code, (std::to_string(state) + message).c_str());
    };
    ASSERT_EQ(velda5_session_control_connect(alice, changed), VELDA5_SUCCESS);
    EXPECT_THAT(Await(), FieldsAre(VELDA5_SUCCESS, "2"));
    EXPECT_EQ(told, alice);
    static char context[] = "data centres";
    EXPECT_THAT(Await(velda5_session_control_get_available_data_centers(alice, context, CollectDataCenters)),
                FieldsAre(VELDA5_SUCCESS, "data centres"));
    EXPECT_THAT(data_centers, ElementsAre("local"));
    static uint32_t round = VELDA5_UNKNOWN_ERROR;
    const auto measured = [](uint32_t code, const char*, void*, velda5_udp_echo_async_result* result) {
        round = code == VELDA5_SUCCESS && result->rounds_count == 1 ? result->rounds[0].error_code : code;
        velda5_release_udp_echo_async_result(result);
        Collect(code, "measured");
    };
    EXPECT_THAT(Await(velda5_udp_echo_async("local", 2000, 1, 10, nullptr, measured)),
                FieldsAre(VELDA5_SUCCESS, "measured"));
    EXPECT_EQ(round, VELDA5_SUCCESS);

    const std::string game_session_id = CreateGameSession(alice);
    ActivateServerFor(game_session_id);
    PumpSeconds([] { return !members.empty(); });
    ASSERT_THAT(activations, SizeIs(1));
    EXPECT_THAT(activations[0], FieldsAre(velda5_server_get_kernel_session_id_string(), "map=desert", 0, ""));
    EXPECT_THAT(*members[0], FieldsAre(StrEq("user-alice"), StrEq(game_session_id + ":user-alice"),
                                       VELDA5_SESSION_MEMBER_EVENT_TYPE_ADD, _, _, _, _, _, _, _, _));
    const std::string key = KeyOf(*members[0]);
    EXPECT_THAT(key, EndsWith(std::string("\0\xff", 2)));
    EXPECT_THAT(polls, Each(Field(&Poll::status, VELDA5_ACCEPT_STATUS_PENDING)));

    velda5_server_simple_client_accept(members[0]->client_key);
    PumpSeconds([] { return !polls.empty() && polls.back().status != VELDA5_ACCEPT_STATUS_PENDING; });

    EXPECT_THAT(polls.back(),
                FieldsAre(game_session_id, VELDA5_ACCEPT_STATUS_ACCEPTED, key, "udp://127.0.0.1:7777", VELDA5_SUCCESS));
    velda5_session_control_accept_client_result* cached =
        velda5_session_control_get_cached_poling_server_result(alice, game_session_id.c_str());
    EXPECT_EQ(cached->status, VELDA5_ACCEPT_STATUS_ACCEPTED);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cached->nonce), cached->nonce_size).back(), '\xff');
    velda5_release_session_control_accept_client_result(cached);
    EndServer();
}

} // namespace
} // namespace Quill::Testing

namespace Quill::Testing {
namespace {

TEST_F(SessionControl, PollsAreBoundedAndTheirIdsChecked)
{
    auto* alice = Connect("alice");
    int not_a_session = 0;
    auto* stranger = reinterpret_cast<velda5_session*>(&not_a_session);

    EXPECT_EQ(velda5_session_control_connect(alice, nullptr), VELDA5_SDK_INVALID_STATE);
    EXPECT_EQ(velda5_session_control_connect(stranger, nullptr), VELDA5_SDK_NOT_INITIALIZED);
    EXPECT_EQ(velda5_session_control_get_state(stranger), OFFLINE);
    EXPECT_EQ(velda5_session_control_get_cached_poling_server_result(stranger, "x"), nullptr);
    EXPECT_EQ(velda5_session_control_start_polling_server(alice, nullptr, nullptr), VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(velda5_session_control_try_to_create_session(alice, "local", nullptr, nullptr, nullptr, 0, nullptr),
              VELDA5_SDK_INVALID_PARAMETER);
    auto* empty = velda5_session_control_get_cached_poling_server_result(alice, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_THAT(*empty, FieldsAre(0, _, 0, _, 0, _, 0, _, 0, StrEq(""), StrEq("")));
    velda5_release_session_control_accept_client_result(empty);

    for (int index = 0; index < 10; ++index)
        EXPECT_EQ(velda5_session_control_start_polling_server(alice, std::to_string(index).c_str(), nullptr),
                  VELDA5_SUCCESS);
    EXPECT_EQ(velda5_session_control_start_polling_server(alice, "10", nullptr), VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(velda5_session_control_stop_polling_server(alice, "3"), VELDA5_SUCCESS);
    EXPECT_EQ(velda5_session_control_start_polling_server(alice, "9", nullptr), VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(velda5_session_control_stop_polling_server(alice, "3"), VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_THAT(TakeLines(",ERROR,ERRORTAG=critical"),
                ElementsAre(HasSubstr("SessionControlClientApi/startPolishingServer"),
                            HasSubstr("SessionControlClientApi/startPolishingServer"),
                            HasSubstr("SessionControlClientApi/stopPollingServer")));
    // The polls of game sessions that do not exist go out in the next frame, and end with the backend's refusal.
    velda5_update();
    Settle();
    EXPECT_EQ(backend.CountRequests(SessionControlClientApi::GetServerInfo), 9u);
}

TEST_F(SessionControl, SwitchedOffItForgetsItsPollsTellsOfflineOnceAndCanBeSwitchedOnAgain)
{
    auto* alice = SignIn("alice");
    static Texts states;
    states.clear();
    const auto changed = [](velda5_session*, uint32_t state, uint32_t code, const char*) {
        states.push_back(std::to_string(state) + "/" + std::to_string(code));
    };
    ASSERT_EQ(velda5_session_control_connect(alice, changed), VELDA5_SUCCESS);
    ASSERT_EQ(velda5_session_control_start_polling_server(alice, "first", CollectPoll), VELDA5_SUCCESS);
    ASSERT_EQ(velda5_session_control_start_polling_server(alice, "second", CollectPoll), VELDA5_SUCCESS);

    velda5_session_control_disconnect(alice);
    velda5_session_control_disconnect(alice);
    velda5_update();
    Settle();

    EXPECT_THAT(states, ElementsAre("2/0", "0/0"));
    EXPECT_EQ(velda5_session_control_get_state(alice), OFFLINE);
    EXPECT_EQ(backend.CountRequests(SessionControlClientApi::GetServerInfo), 0u);
    EXPECT_THAT(polls, IsEmpty());
    EXPECT_EQ(velda5_session_control_start_polling_server(alice, "first", CollectPoll), VELDA5_SDK_NOT_INITIALIZED);
    EXPECT_THAT(TakeLines(",ERROR,ERRORTAG=critical"), ElementsAre(HasSubstr("startPolishingServer")));

    ASSERT_EQ(velda5_session_control_connect(alice, changed), VELDA5_SUCCESS);
    EXPECT_THAT(states, ElementsAre("2/0", "0/0", "2/0"));
    velda5_session_control_disconnect(alice);
}

TEST_F(SessionControl, AConnectFromTheCallbackOfADisconnectKeepsItsOwnCallback)
{
    auto* alice = SignIn("alice");
    static Texts states;
    states.clear();
    const auto again = [](velda5_session*, uint32_t state, uint32_t, const char*) {
        states.push_back("again " + std::to_string(state));
    };
    static const velda5_session_control_state_callback reconnect = again;
    const auto first = [](velda5_session* client, uint32_t state, uint32_t, const char*) {
        states.push_back("first " + std::to_string(state));
        if (state == OFFLINE)
        {
            EXPECT_EQ(velda5_session_control_connect(client, reconnect), VELDA5_SUCCESS);
        }
    };
    ASSERT_EQ(velda5_session_control_connect(alice, first), VELDA5_SUCCESS);

    velda5_session_control_disconnect(alice);
    EXPECT_EQ(velda5_session_control_get_state(alice), ONLINE);
    velda5_client_disconnect(alice);
    PumpUntilState(alice, OFFLINE);

    EXPECT_THAT(states, ElementsAre("first 2", "first 0", "again 2", "again 0"));
}

TEST_F(SessionControl, ACountedTimeOutIsSentAgainAndTheSixthInARowEndsThePoll)
{
    auto* alice = Connect("alice");
    for (int index = 0; index < 6; ++index)
        backend.Next(SessionControlClientApi::GetServerInfo).Fail(VELDA5_DEADLINE_EXCEEDED);
    const std::string game_session_id = CreateGameSession(alice);

    PumpUntil([] { return !polls.empty(); });

    EXPECT_THAT(polls, ElementsAre(FieldsAre(game_session_id, 0, "", "", VELDA5_DEADLINE_EXCEEDED)));
    EXPECT_EQ(backend.CountRequests(SessionControlClientApi::GetServerInfo), 6u);
    EXPECT_THAT(TakeLines(",ERROR,ERRORTAG=critical"),
                ElementsAre(HasSubstr("SERVER_POLL/" + game_session_id + "/makeRequest/onErrorCallback")));
}

TEST_F(SessionControl, TheAnswerOfAPollThatWasStoppedAndStartedAgainIsDropped)
{
    auto* alice = Connect("alice");
    const std::string game_session_id = CreateGameSession(alice, 0);
    auto late = backend.Next(SessionControlClientApi::GetServerInfo).Hold().Edit([](auto& response) {
        response.mutable_accept_client_result()->set_status(Velda::Api::SessionControl::ACCEPT_STATUS_REJECTED);
        response.mutable_accept_client_result()->mutable_data();
    });
    ASSERT_EQ(velda5_session_control_start_polling_server(alice, game_session_id.c_str(), CollectPoll), VELDA5_SUCCESS);
    PumpUntil([&] { return late.HasArrived(); });

    ASSERT_EQ(velda5_session_control_stop_polling_server(alice, game_session_id.c_str()), VELDA5_SUCCESS);
    ASSERT_EQ(velda5_session_control_start_polling_server(alice, game_session_id.c_str(), CollectPoll), VELDA5_SUCCESS);
    auto next = backend.Next(SessionControlClientApi::GetServerInfo).Hold();
    PumpUntil([&] { return next.HasArrived(); });
    // The late answer arrives while the new poll is in flight, which its trace shows.
    TakeLines("GetServerInfoResponse:");
    late.Release();
    PumpUntil([&] { return !TakeLines("GetServerInfoResponse:").empty(); });
    next.Release();
    PumpUntil([] { return !polls.empty(); });
    Settle();

    EXPECT_THAT(polls, ElementsAre(FieldsAre(game_session_id, VELDA5_ACCEPT_STATUS_PENDING, "", "", VELDA5_SUCCESS)));
    EXPECT_EQ(backend.CountRequests(SessionControlClientApi::GetServerInfo), 2u);
}

TEST_F(SessionControl, APollCallbackMayStopItsPollAndStartOthers)
{
    static velda5_session* alice = nullptr;
    alice = Connect("alice");
    const std::string game_session_id = CreateGameSession(alice, 0);
    const auto restless = [](const char* id, velda5_session_control_accept_client_result* result, uint32_t code) {
        EXPECT_EQ(velda5_session_control_stop_polling_server(alice, id), VELDA5_SUCCESS);
        for (const char* other : {"other", "another"})
            EXPECT_EQ(velda5_session_control_start_polling_server(alice, other, nullptr), VELDA5_SUCCESS);
        CollectPoll(id, result, code);
    };
    ASSERT_EQ(velda5_session_control_start_polling_server(alice, game_session_id.c_str(), restless), VELDA5_SUCCESS);

    PumpUntil([] { return !polls.empty(); });
    Settle();

    EXPECT_THAT(polls, SizeIs(1));
    EXPECT_EQ(backend.CountRequests(SessionControlClientApi::GetServerInfo), 3u);
    TakeLines(",ERROR,ERRORTAG=critical");
}

TEST_F(SessionControl, DataCentreListsAreOneAtATimeAndAFailedCreationTellsIronMem)
{
    auto* alice = Connect("alice");
    auto held = backend.Next(SessionControlClientApi::GetDataCenterEchoEndpointsV2).Hold();
    ASSERT_EQ(velda5_session_control_get_all_data_centers(alice, nullptr, CollectDataCenters), VELDA5_SUCCESS);
    EXPECT_EQ(velda5_session_control_get_all_data_centers(alice, nullptr, CollectDataCenters), VELDA5_SDK_BUSY);
    EXPECT_EQ(velda5_session_control_get_available_data_centers(alice, nullptr, nullptr), VELDA5_SUCCESS);
    held.Release();
    Settle();
    EXPECT_THAT(data_centers, ElementsAre("local"));
    EXPECT_EQ(backend.Requests(SessionControlClientApi::GetDataCenterEchoEndpointsV2).at(1).message.client_version(),
              "1.2.3");

    EXPECT_EQ(
        velda5_session_control_try_to_create_session(alice, "atlantis", "", nullptr, CollectCreated, 1, CollectPoll),
        VELDA5_SUCCESS);
    PumpUntil([] { return !created.empty(); });
    EXPECT_THAT(created, ElementsAre(Pair("Iron Mem", VELDA5_INVALID_ARGUMENT)));
    EXPECT_THAT(polls, IsEmpty());
    EXPECT_THAT(TakeLines(",ERROR,ERRORTAG=critical"),
                ElementsAre(HasSubstr("/getAllDataCenters,ERROR"), HasSubstr("/tryToCreateSessiononErrorCallback")));
}

TEST_F(SessionControl, ARequestThatFindsNoChannelIsTracedBeforeItIsRefused)
{
    DropEndpointOfNextSignIn(SessionControlClientApi::SERVICE_NAME);
    auto* alice = Connect("alice");
    TakeLines();

    EXPECT_EQ(velda5_session_control_get_all_data_centers(alice, nullptr, CollectDataCenters),
              VELDA5_SDK_NO_SERVICE_ENDPOINT);
    EXPECT_EQ(velda5_session_control_get_available_data_centers(alice, nullptr, CollectDataCenters),
              VELDA5_SDK_NO_SERVICE_ENDPOINT);
    EXPECT_EQ(velda5_session_control_try_to_create_session(alice, "local", "", nullptr, CollectCreated, 1, CollectPoll),
              VELDA5_SDK_NO_SERVICE_ENDPOINT);
    EXPECT_EQ(velda5_session_control_start_polling_server(alice, "game", CollectPoll), VELDA5_SUCCESS);
    // The poll's refusal is its callback's.
    PumpUntil([] { return !polls.empty(); });

    EXPECT_THAT(polls,
                ElementsAre(FieldsAre("game", VELDA5_ACCEPT_STATUS_PENDING, "", "", VELDA5_SDK_NO_SERVICE_ENDPOINT)));
    const auto traced = [](const char* type) {
        return StartsWith("Velda/Api/SessionControl/" + std::string(type) + ":");
    };
    EXPECT_THAT(TakeLines("Velda/Api/SessionControl/"),
                ElementsAre(traced("GetDataCenterEchoEndpointsV2Request"),
                            traced("GetDataCenterEchoEndpointsV2Request"), traced("CreateSessionRequest"),
                            traced("GetServerInfoRequest")));
    EXPECT_THAT(TakeLines(",ERROR,ERRORTAG=critical"),
                ElementsAre(HasSubstr("SERVER_POLL/game/makeRequest/onErrorCallback")));
    EXPECT_THAT(data_centers, IsEmpty());
    EXPECT_THAT(created, IsEmpty());
    EXPECT_EQ(backend.CountRequests(SessionControlClientApi::GetDataCenterEchoEndpointsV2) +
                  backend.CountRequests(SessionControlClientApi::CreateSession) +
                  backend.CountRequests(SessionControlClientApi::GetServerInfo),
              0u);
}

TEST_F(SessionControl, AnAutomaticPollThatCannotStartIsLoggedAndTold)
{
    auto* alice = Connect("alice");
    std::vector<LocalBackend::Answer<Velda::Api::SessionControl::GetServerInfoResponse>> held;
    for (int index = 0; index < 10; ++index)
    {
        held.push_back(backend.Next(SessionControlClientApi::GetServerInfo).Hold());
        ASSERT_EQ(velda5_session_control_start_polling_server(alice, std::to_string(index).c_str(), nullptr),
                  VELDA5_SUCCESS);
    }

    // With a poll callback and without one.
    for (const velda5_session_control_poll_callback polled :
         {velda5_session_control_poll_callback{CollectPoll}, velda5_session_control_poll_callback{}})
    {
        created.clear();
        ASSERT_EQ(velda5_session_control_try_to_create_session(alice, "local", "", nullptr, CollectCreated, 1, polled),
                  VELDA5_SUCCESS);
        PumpUntil([] { return !created.empty(); });
        EXPECT_EQ(created[0].second, VELDA5_SUCCESS);
    }

    EXPECT_THAT(polls, ElementsAre(FieldsAre("", VELDA5_ACCEPT_STATUS_PENDING, "", "", VELDA5_SDK_INVALID_STATE)));
    EXPECT_THAT(TakeLines(",ERROR,ERRORTAG=critical"),
                ElementsAre(HasSubstr("/startPolishingServer"), HasSubstr("/tryToCreateSessiononResponseCallback"),
                            HasSubstr("/startPolishingServer"), HasSubstr("/tryToCreateSessiononResponseCallback")));
    for (const auto& answer : held)
        answer.Release();
    Settle();
}

} // namespace
} // namespace Quill::Testing

namespace Quill::Testing {
namespace {

/// The verdicts of a request, as "key=status".
Texts VerdictsOf(const Velda::Api::SessionControl::ProcessSessionMemberEventsRequest& request)
{
    Texts verdicts;
    for (const auto& result : request.list())
        verdicts.push_back(result.key() + '=' + std::to_string(result.data().status()));
    return verdicts;
}

TEST_F(SessionControl, VerdictsLeaveTogetherInKeyOrderAndTheLastOneOfAKeyCounts)
{
    auto* alice = Connect("alice");
    const std::string game_session_id = CreateGameSession(alice, 0);
    backend.Next(SessionControlServerApi::GetSessionMemberEvents).Edit([](auto& response) {
        for (const char* key : {"b", "a", "ab"})
            response.add_events()->set_key(key);
    });
    info.activate_callback = [](const char* kernel_session_id, const char* server_data, uint32_t code,
                                const char* message) {
        velda5_server_simple_client_accept("too early");
        CollectActivation(kernel_session_id, server_data, code, message);
    };
    ActivateServerFor(game_session_id);
    PumpSeconds([] { return members.size() == 4; });
    EXPECT_THAT(*members[1],
                FieldsAre(StrEq(""), StrEq("b"), VELDA5_SESSION_MEMBER_EVENT_TYPE_NONE, _, 0, _, 0, _, 0, _, 0));

    for (const char* key : {"b", "a", "ab"})
        velda5_server_simple_client_reject(key);
    velda5_server_simple_client_accept("ab");
    PumpSeconds([&] { return backend.CountRequests(SessionControlServerApi::ProcessSessionMemberEvents) == 1; });
    velda5_server_simple_client_accept("b");
    PumpSeconds([&] { return backend.CountRequests(SessionControlServerApi::ProcessSessionMemberEvents) == 2; });

    const auto sent = backend.Requests(SessionControlServerApi::ProcessSessionMemberEvents);
    EXPECT_THAT(VerdictsOf(sent[0].message), ElementsAre("a=2", "ab=1", "b=2"));
    EXPECT_THAT(VerdictsOf(sent[1].message), ElementsAre("b=1"));
    EndServer();
}

TEST_F(SessionControl, VerdictsThatNeverLeftAreSentLater)
{
    auto* alice = Connect("alice");
    ActivateServerFor(CreateGameSession(alice, 0));
    PumpSeconds([] { return !members.empty(); });
    // The next poll waits at the backend, for news that does not come.
    PumpUntil([&] { return backend.CountRequests(SessionControlServerApi::GetSessionMemberEvents) == 2; });

    std::vector<LocalBackend::Answer<Velda::Api::Leaderboards::GetLeaderboardsResponse>> held;
    while (results.empty())
    {
        held.push_back(backend.Next(LeaderboardsApi::GetLeaderboards).Hold());
        ReadBoard(alice);
    }
    velda5_server_simple_client_accept(members[0]->client_key);
    velda5_server_simple_client_reject("newer");
    UpdateAfter(1001);
    velda5_server_simple_client_accept("newer");
    for (const auto& answer : held)
        answer.Release();

    PumpSeconds([&] { return backend.CountRequests(SessionControlServerApi::ProcessSessionMemberEvents) == 1; });
    EXPECT_THAT(VerdictsOf(backend.Requests(SessionControlServerApi::ProcessSessionMemberEvents)[0].message),
                ElementsAre(members[0]->client_key + std::string("=1"), "newer=1"));
    PumpUntil([&] { return results.size() == held.size(); });
    results.clear();
    EndServer();
}

TEST_F(SessionControl, AMemberPollIsRepeatedAfterADamagedReplyAndStoppedByARefusal)
{
    auto* alice = Connect("alice");
    const std::string game_session_id = CreateGameSession(alice, 0);
    backend.Next(SessionControlServerApi::GetSessionMemberEvents).Truncate();
    ActivateServerFor(game_session_id);
    PumpSeconds([] { return !members.empty(); });
    backend.Next(SessionControlServerApi::GetSessionMemberEvents).Fail(VELDA5_UNAUTHENTICATED);
    PumpSeconds([&] { return backend.CountRequests(SessionControlServerApi::GetSessionMemberEvents) == 3; });

    velda5_server_simple_client_accept(members[0]->client_key);
    PumpSeconds([&] { return backend.CountRequests(SessionControlServerApi::ProcessSessionMemberEvents) == 1; });
    for (int second = 0; second < 3; ++second)
        UpdateAfter(1000);
    Settle();

    EXPECT_EQ(backend.CountRequests(SessionControlServerApi::GetSessionMemberEvents), 3u);
    EXPECT_EQ(velda5_server_get_connection_state(), ONLINE);
    EndServer();
}

} // namespace
} // namespace Quill::Testing

namespace Quill::Testing {
namespace {

TEST_F(SessionControl, AMemberCallbackMayActivateAgainWithOtherListeners)
{
    static velda5_server_simple_activate_info again{};
    static velda5_server_simple_ticket_info same{};
    static std::vector<std::string> told_again;
    told_again.clear();
    auto* alice = Connect("alice");
    again = info;
    again.client_callback = [](velda5_client_data* data) {
        told_again.emplace_back(data->client_key);
        velda5_release_client_data(data);
    };
    info.client_callback = [](velda5_client_data* data) {
        CollectMember(data);
        EXPECT_EQ(velda5_server_simple_activate_ticket(&again, &same), VELDA5_SDK_INVALID_STATE);
    };
    // The session is online, so that what this names is not even looked at.
    same = {"another ticket", "another token", "localhost", backend.Port(), 1};
    ActivateServerFor(CreateGameSession(alice, 0));

    PumpSeconds([] { return !told_again.empty(); });

    EXPECT_THAT(members, SizeIs(1));
    EXPECT_EQ(told_again[0], members[0]->client_key);
    EXPECT_EQ(backend.CountRequests(SessionControlServerApi::ActivateSession), 2u);
    EXPECT_EQ(backend.Requests(SessionControlServerApi::GetSessionMemberEvents).back().message.last_event_id(), 0);
    EndServer();
}

TEST_F(SessionControl, TheRestOfAnAnswersMemberEventsGoToTheListenerOfTheLatestActivation)
{
    static velda5_server_simple_activate_info again{};
    static velda5_server_simple_activate_info without_listener{};
    static velda5_server_simple_ticket_info same{};
    static std::vector<std::string> told_again;
    told_again.clear();
    same = {"another ticket", "another token", "localhost", backend.Port(), 1};
    auto* alice = Connect("alice");
    const std::string game_session_id = CreateGameSession(alice, 0);
    backend.Next(SessionControlServerApi::GetSessionMemberEvents).Edit([](auto& response) {
        for (const char* key : {"b", "a", "ab"})
            response.add_events()->set_key(key);
    });
    // The first event's listener hands the rest to another, which hands them to none.
    info.client_callback = [](velda5_client_data* data) {
        CollectMember(data);
        EXPECT_EQ(velda5_server_simple_activate_ticket(&again, &same), VELDA5_SDK_INVALID_STATE);
    };
    again = info;
    again.client_callback = [](velda5_client_data* data) {
        told_again.emplace_back(data->client_key);
        velda5_release_client_data(data);
        EXPECT_EQ(velda5_server_simple_activate_ticket(&without_listener, &same), VELDA5_SDK_INVALID_STATE);
    };
    without_listener = info;
    without_listener.client_callback = nullptr;
    ActivateServerFor(game_session_id);

    // Each activation asked for inside the answer is answered after it.
    PumpSeconds([] { return activations.size() >= 3; });
    EXPECT_THAT(members, SizeIs(1));
    EXPECT_THAT(told_again, ElementsAre("b"));
    EndServer();
}

TEST_F(SessionControl, AMemberPollAnsweredAfterTheActivationWasRenewedIsIgnored)
{
    auto* alice = Connect("alice");
    const std::string game_session_id = CreateGameSession(alice, 0);
    backend.Next(SessionControlServerApi::GetSessionMemberEvents);
    auto late = backend.Next(SessionControlServerApi::GetSessionMemberEvents).Hold().Edit([](auto& response) {
        response.add_events()->set_key("late");
        response.set_last_event_id(41);
    });
    ActivateServerFor(game_session_id);
    // The second poll waits at the backend for news.
    PumpSeconds([&] { return backend.CountRequests(SessionControlServerApi::GetSessionMemberEvents) == 2; });
    ASSERT_THAT(members, SizeIs(1));

    // Asked for again while the session is online, the activation goes out at once, and its answer starts the polling
    // anew, from the first event.
    const velda5_server_simple_ticket_info same{"another ticket", "another token", "localhost", backend.Port(), 1};
    EXPECT_EQ(velda5_server_simple_activate_ticket(&info, &same), VELDA5_SDK_INVALID_STATE);
    PumpSeconds([] { return members.size() == 2; });
    PumpUntil([&] { return backend.CountRequests(SessionControlServerApi::GetSessionMemberEvents) == 4; });
    late.Release();
    EndServer();

    EXPECT_THAT(members, SizeIs(2));
    for (const auto& request : backend.Requests(SessionControlServerApi::GetSessionMemberEvents))
        EXPECT_NE(request.message.last_event_id(), 41);
}

} // namespace
} // namespace Quill::Testing
