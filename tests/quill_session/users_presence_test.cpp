// Other players' presence through the exports, against the local backend: the users query, the cache and its batched
// refresh, the update subscription, and the route of the player's own updates.

#include "Presence/PresenceService.stub.h"
#include "local_backend/services.h"
#include "quill_session/component_presence/quill_session_component_presence.h"
#include "quill_session/quill_auth_session_client.h"
#include "support/backend_test.h"
#include "velda5/party.h"
#include "velda5/presence.h"

#include <string>
#include <vector>

namespace Quill::Testing {
namespace {

using Velda::Api::Presence::GameSessionData;
using Velda::Api::Presence::GetUsersPresenceRequest;
using Velda::Api::Presence::PresenceApi;
using Velda::Api::Push::Presence::PresenceUserUpdateVersion;

/// What the game was given of one player, in a form that outlives the record.
struct Seen
{
    std::string user_id;
    bool is_online = false;
    bool is_invitable = false;
    std::string static_data;
    /// The session's id, "variant=value" and "member:local" items, or nothing when the player is in none.
    std::vector<std::string> session;

    friend bool operator==(const Seen&, const Seen&) = default;
    friend void PrintTo(const Seen& seen, std::ostream* out)
    {
        *out << seen.user_id << (seen.is_online ? " online" : " offline") << (seen.is_invitable ? " invitable " : " ")
             << '"' << seen.static_data << '"';
        for (const std::string& item : seen.session)
            *out << ' ' << item;
    }
};

Seen Read(const velda5_presence_user_presence_data& data)
{
    Seen seen{data.user_id, data.is_online != 0, data.is_invitable != 0, data.static_data, {}};
    for (const auto& session : std::span(data.sessions, data.sessions_count))
    {
        seen.session.emplace_back(session.id);
        for (const auto& variant : std::span(session.variants, session.variants_count))
            seen.session.push_back(std::string(variant.id) + "=" + variant.value);
        for (const auto& member : std::span(session.members, session.members_count))
            seen.session.push_back(std::string(member.user_id) + (member.is_local ? ":local" : ":other"));
    }
    return seen;
}

/// What the update subscription was told, in order.
std::vector<Seen> updates;
std::function<void(velda5_session* client)> on_update;

void CollectUpdate(velda5_session* client, velda5_presence_user_presence_data* data)
{
    updates.push_back(Read(*data));
    velda5_release_presence_user_presence_data(&data);
    EXPECT_EQ(data, nullptr);
    if (on_update)
        on_update(client);
}

struct Answer
{
    uint32_t code = 0;
    std::vector<Seen> users;
};
std::vector<Answer> answers;

void CollectAnswer(uint32_t code, void* context, velda5_presence_users_presence* users)
{
    EXPECT_EQ(context, &answers);
    Answer& answer = answers.emplace_back(Answer{code, {}});
    for (const auto& user : std::span(users->users, users->users_count))
        answer.users.push_back(Read(user));
    velda5_release_presence_users_presence(&users);
}

const velda5_presence_users_presence_callback ANSWER{&answers, CollectAnswer};

class UsersPresence : public BackendTest
{
protected:
    UsersPresence() { Forget(); }
    ~UsersPresence() override { Forget(); }

    static void Forget()
    {
        updates.clear();
        answers.clear();
        on_update = nullptr;
    }

    static PresenceService& PresenceOf(velda5_session* client)
    {
        return static_cast<AuthSessionClient*>(client)->GetPresence();
    }

    static bool IsConnected(velda5_session* client)
    {
        return PresenceOf(client).GetState() == PushConnection::State::CONNECTED;
    }

    /// A player whose presence is connected.
    velda5_session* Connect(const char* login, const char* property = "")
    {
        velda5_session* client = SignIn(login);
        velda5_presence_connect(client, nullptr, property);
        PumpUntil([&] { return IsConnected(client); });
        return client;
    }

    /// The ids of each users query so far.
    std::vector<std::vector<std::string>> Queries() const
    {
        std::vector<std::vector<std::string>> queries;
        for (const auto& query : backend.Requests(PresenceApi::GetUsersPresence))
            queries.emplace_back(query.message.users().begin(), query.message.users().end());
        return queries;
    }

    /// What the cache holds of the player now; nullopt when it holds nothing.
    static std::optional<Seen> Cached(velda5_session* client, const char* user_id)
    {
        velda5_presence_user_presence_data* data = velda5_presence_retrieve_cached_user_presence_data(client, user_id);
        if (!data)
            return std::nullopt;
        Seen seen = Read(*data);
        velda5_release_presence_user_presence_data(&data);
        return seen;
    }

    static uint32_t Query(velda5_session* client, const std::vector<std::string>& user_ids,
                          const velda5_presence_users_presence_callback* callback = &ANSWER)
    {
        std::vector<const char*> texts;
        texts.reserve(user_ids.size());
        for (const std::string& user_id : user_ids)
            texts.push_back(user_id.c_str());
        return velda5_presence_get_users_presence_data(client, texts.data(), texts.size(), callback);
    }

    static std::vector<std::string> Ids(const char* prefix, std::size_t count)
    {
        std::vector<std::string> ids;
        for (std::size_t index = 0; index < count; ++index)
            ids.push_back(prefix + std::to_string(index));
        return ids;
    }

    const ScopedVariable transport{"VELDA5_PUSH_TRANSPORT", "stream"};
};

TEST_F(UsersPresence, APlayerSeesTheOthersPresenceThroughTheQueryTheCacheAndTheSubscription)
{
    velda5_session* alice = Connect("alice", "alice's");
    Connect("bob", "bob's");
    GameSessionData session;
    session.set_id("match-1");
    auto* variant = session.add_variants();
    variant->set_id("map");
    variant->set_value("harbour");
    session.add_session_members()->set_user_id("user-bob");
    session.add_session_members()->set_user_id("user-alice");
    // Bob is in a game, as matchmaking keeps it.
    backend.EditWorld([&](LocalBackend::World& world) {
        world.matchmake.sessions["match-1"] = session;
        world.matchmake.players["user-bob"] = {Velda::Api::Presence::MATCHMAKE_STATE_GAME, "", "match-1"};
    });
    velda5_presence_subscribe_user_presence_data_update(alice, CollectUpdate);

    // Nothing is known yet; the read queues the first refresh, which goes out in the next frame.
    EXPECT_EQ(Cached(alice, "user-bob"), std::nullopt);
    EXPECT_EQ(Cached(alice, "user-bob"), std::nullopt);
    PumpUntil([] { return !updates.empty(); });

    const Seen bob{"user-bob", true, true, "bob's", {"match-1", "map=harbour", "user-bob:other", "user-alice:local"}};
    EXPECT_THAT(updates, ElementsAre(bob));
    EXPECT_THAT(Queries(), ElementsAre(ElementsAre("user-bob")));
    EXPECT_EQ(Cached(alice, "user-bob"), bob);

    // The query's answer is stored and told too, before its callback runs.
    backend.EditWorld([](LocalBackend::World& world) { world.matchmake.players.erase("user-bob"); });
    ASSERT_EQ(Query(alice, {"user-bob", "user-carol"}), VELDA5_SUCCESS);
    on_update = [&](velda5_session*) { EXPECT_TRUE(answers.empty()); };
    PumpUntil([] { return !answers.empty(); });

    const Seen bob_now{"user-bob", true, true, "bob's", {}};
    const Seen carol{"user-carol", false, false, "", {}};
    EXPECT_EQ(answers[0].code, VELDA5_SUCCESS);
    EXPECT_THAT(answers[0].users, ElementsAre(bob_now, carol));
    EXPECT_THAT(updates, ElementsAre(bob, bob_now, carol));
    EXPECT_EQ(Cached(alice, "user-bob"), bob_now);
    EXPECT_EQ(Cached(alice, "user-carol"), carol);
}

TEST_F(UsersPresence, RefreshesAreBatchedAtMostOneASecondAndOnlyForWhatIsMissingOrOld)
{
    // Reads work in any state: what is queued before presence connects goes out once it has.
    velda5_session* alice = SignIn("alice");
    Cached(alice, "user-bob");
    velda5_presence_connect(alice, nullptr, "");
    PumpUntil([&] { return Queries().size() == 1; });
    EXPECT_TRUE(IsConnected(alice));
    EXPECT_THAT(Queries()[0], ElementsAre("user-bob"));
    Settle();

    // Within the second after a refresh, reads only queue: each id once, in the order read.
    Cached(alice, "user-carol");
    Cached(alice, "user-dave");
    Cached(alice, "user-carol");
    UpdateAfter(1000);
    Settle();
    EXPECT_EQ(Queries().size(), 1u);
    UpdateAfter(1);
    PumpUntil([&] { return Queries().size() == 2; });
    EXPECT_THAT(Queries()[1], ElementsAre("user-carol", "user-dave"));
    Settle();

    // An answer is fresh for 15 s; a player never answered is asked again at every read.
    UpdateAfter(10000);
    Cached(alice, "user-bob");
    UpdateAfter(1001);
    Settle();
    EXPECT_EQ(Queries().size(), 2u);
    UpdateAfter(4000);
    Cached(alice, "user-bob");
    PumpUntil([&] { return Queries().size() == 3; });
    EXPECT_THAT(Queries()[2], ElementsAre("user-bob"));
}

TEST_F(UsersPresence, ARefreshSendsAtMost63IdsAndKeepsTheRestForTheNext)
{
    velda5_session* alice = Connect("alice");
    const std::vector<std::string> ids = Ids("user-", 70);
    for (const std::string& id : ids)
        Cached(alice, id.c_str());
    PumpUntil([&] { return Queries().size() == 1; });
    EXPECT_THAT(Queries()[0], ElementsAreArray(ids.begin(), ids.begin() + 63));

    UpdateAfter(1001);
    PumpUntil([&] { return Queries().size() == 2; });
    EXPECT_THAT(Queries()[1], ElementsAreArray(ids.begin() + 63, ids.end()));
    Settle();
    EXPECT_EQ(Cached(alice, "user-69"), (Seen{"user-69", false, false, "", {}}));
}

TEST_F(UsersPresence, TheQueryRefusesWhatItCannotSendAndNeverCallsBack)
{
    velda5_session* alice = SignIn("alice");
    auto* server_like = reinterpret_cast<velda5_session*>(&answers);
    const struct
    {
        velda5_session* client;
        std::vector<std::string> ids;
        uint32_t code;
    } before_connecting[] = {
        {server_like, {"user-bob"}, VELDA5_SDK_NOT_INITIALIZED},
        {alice, {"user-bob"}, VELDA5_SDK_INVALID_STATE},
        {alice, {}, VELDA5_SDK_INVALID_STATE},
    };
    for (const auto& each : before_connecting)
        EXPECT_EQ(Query(each.client, each.ids), each.code);
    EXPECT_EQ(velda5_presence_retrieve_cached_user_presence_data(server_like, "user-bob"), nullptr);
    velda5_presence_user_presence_data* none = nullptr;
    velda5_presence_users_presence* no_list = nullptr;
    velda5_release_presence_user_presence_data(&none);
    velda5_release_presence_users_presence(&no_list);
    velda5_release_presence_user_presence_data(nullptr);
    velda5_release_presence_users_presence(nullptr);

    velda5_presence_connect(alice, nullptr, "");
    PumpUntil([&] { return IsConnected(alice); });
    EXPECT_EQ(Query(alice, {}), VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(Query(alice, Ids("user-", 64)), VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(velda5_presence_get_users_presence_data(alice, nullptr, 3, &ANSWER), VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(velda5_presence_retrieve_cached_user_presence_data(alice, nullptr), nullptr);
    Settle();
    EXPECT_EQ(backend.CountRequests(PresenceApi::GetUsersPresence), 0u);

    // The most that one query takes goes out; a query without a callback is stored all the same.
    EXPECT_EQ(Query(alice, Ids("user-", 63)), VELDA5_SUCCESS);
    EXPECT_EQ(Query(alice, {"user-bob"}, nullptr), VELDA5_SUCCESS);
    PumpUntil([&] { return !answers.empty() && Cached(alice, "user-bob"); });
    EXPECT_THAT(answers[0].users, SizeIs(63));
    EXPECT_TRUE(answers.size() == 1);
}

TEST_F(UsersPresence, AFailedAnswerGivesItsCodeAndAnEmptyListAndLeavesTheCacheAsItWas)
{
    velda5_session* alice = Connect("alice");
    Connect("bob", "bob's");
    ASSERT_EQ(Query(alice, {"user-bob"}), VELDA5_SUCCESS);
    PumpUntil([] { return !answers.empty(); });

    backend.Next(PresenceApi::GetUsersPresence).Fail(VELDA5_UNAVAILABLE, "down");
    ASSERT_EQ(Query(alice, {"user-bob", "user-carol"}), VELDA5_SUCCESS);
    PumpUntil([] { return answers.size() == 2; });

    EXPECT_EQ(answers[1].code, VELDA5_UNAVAILABLE);
    EXPECT_THAT(answers[1].users, IsEmpty());
    EXPECT_EQ(Cached(alice, "user-bob"), (Seen{"user-bob", true, true, "bob's", {}}));
    EXPECT_EQ(Cached(alice, "user-carol"), std::nullopt);
}

TEST_F(UsersPresence, AnAnswerAfterADisconnectionIsStoredAndToldAndTheSubscriptionOutlivesIt)
{
    velda5_session* alice = Connect("alice");
    Connect("bob", "bob's");
    velda5_presence_subscribe_user_presence_data_update(alice, CollectUpdate);
    const auto held = backend.Next(PresenceApi::GetUsersPresence).Hold();
    ASSERT_EQ(Query(alice, {"user-bob"}), VELDA5_SUCCESS);
    PumpUntil([&] { return backend.CountRequests(PresenceApi::GetUsersPresence) == 1; });

    // The reset empties the cache, and the held answer then fills it.
    velda5_presence_disconnect(alice);
    PumpUntil([&] { return PresenceOf(alice).GetState() == PushConnection::State::DISCONNECTED; });
    EXPECT_EQ(Cached(alice, "user-bob"), std::nullopt);
    held.Release();
    PumpUntil([] { return !answers.empty(); });
    EXPECT_THAT(updates, ElementsAre(Seen{"user-bob", true, true, "bob's", {}}));
    EXPECT_EQ(Cached(alice, "user-bob"), (Seen{"user-bob", true, true, "bob's", {}}));

    // A subscriber may subscribe anew from inside; null ends the notifications.
    on_update = [](velda5_session* client) { velda5_presence_subscribe_user_presence_data_update(client, nullptr); };
    velda5_presence_connect(alice, nullptr, "");
    PumpUntil([&] { return IsConnected(alice); });
    ASSERT_EQ(Query(alice, {"user-bob", "user-carol"}), VELDA5_SUCCESS);
    PumpUntil([] { return answers.size() == 2; });
    EXPECT_THAT(updates, SizeIs(2));
}

TEST_F(UsersPresence, AnAnswerOfMoreThan255PlayersKeepsThe255LastAsked)
{
    velda5_session* alice = Connect("alice");
    velda5_presence_subscribe_user_presence_data_update(alice, CollectUpdate);
    const std::vector<std::string> ids = Ids("user-", 300);
    backend.Next(PresenceApi::GetUsersPresence).Edit([&](auto& response) {
        response.clear_data();
        for (const std::string& id : ids)
            response.add_data()->set_user_id(id);
    });
    ASSERT_EQ(Query(alice, {"user-0"}), VELDA5_SUCCESS);
    PumpUntil([] { return !answers.empty(); });
    EXPECT_THAT(updates, SizeIs(300));

    std::size_t kept = 0;
    for (const std::string& id : ids)
        kept += Cached(alice, id.c_str()).has_value();
    EXPECT_EQ(kept, 255u);
}

TEST_F(UsersPresence, ThePlayersOwnUpdatesArriveInVersionOrderInviteEventsFirstInAnyState)
{
    velda5_session* alice = SignIn("alice");
    static std::vector<std::string> handled;
    handled.clear();
    velda5_party_subscribe_on_get_invite(
        alice, [](velda5_session*, const char* user_id) { handled.push_back(std::string("invite from ") + user_id); });
    // Matchmaking waits for no such operation, and says so as the result arrives.
    on_line = [](std::string_view line) {
        if (line.find("id 'join-1' is not exist!") != std::string_view::npos)
            handled.emplace_back("result join-1");
    };

    // Presence waits for its Connect answer, and is not connected yet.
    const auto held = backend.Next(PresenceApi::Connect).Hold();
    velda5_presence_connect(alice, nullptr, "");
    PumpUntil([&] { return backend.CountRequests(PresenceApi::Connect) == 1; });

    const auto invite = [](PresenceUserUpdateVersion& payload, const char* from) {
        auto& event = *payload.mutable_update()->add_invite_events();
        event.set_event_type(Velda::Api::Push::Presence::INVITE_EVENT_TYPE_INVITE_RECEIVED);
        event.mutable_data()->set_invite_id(std::string("invite-") + from);
        event.mutable_data()->set_user_id_from(from);
        event.mutable_data()->set_user_id_to("user-alice");
    };
    PresenceUserUpdateVersion second;
    second.set_version(2);
    auto* result = second.mutable_update()->mutable_long_operation_result();
    result->set_correlation_id("join-1");
    result->set_result_code(Velda::Api::Errors::NOT_FOUND);
    invite(second, "user-carol");
    PresenceUserUpdateVersion first;
    first.set_version(1);
    invite(first, "user-bob");
    // Without an id, a result completes nothing.
    first.mutable_update()->mutable_long_operation_result()->set_result_code(Velda::Api::Errors::INTERNAL_ERROR);
    backend.Push("user-alice", Velda::Api::Push::PUSH_MESSAGE_TYPE_PRESENCE_USER_UPDATE, second);
    backend.Push("user-alice", Velda::Api::Push::PUSH_MESSAGE_TYPE_PRESENCE_USER_UPDATE, first);
    PumpUntil([&] { return handled.size() == 3; });

    EXPECT_THAT(handled, ElementsAre("invite from user-bob", "invite from user-carol", "result join-1"));
    on_line = nullptr;
    EXPECT_FALSE(IsConnected(alice));
    TakeLines("Waititng");
    held.Release();
    PumpUntil([&] { return IsConnected(alice); });
}

} // namespace
} // namespace Quill::Testing
