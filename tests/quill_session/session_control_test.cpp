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
