// Matchmaking through the exports, against the local backend, with two players: queueing, and a game session that one
// creates and the other joins, changes and leaves; the long operations that end by push, in either order with their
// answers; and the session updates that the push stream holds or drops.

#include "Presence/PresenceService.stub.h"
#include "Push/Presence/Presence.pb.h"
#include "Push/PushMessageHeader.pb.h"
#include "quill_session/component_presence/quill_session_component_presence.h"
#include "quill_session/quill_auth_session_client.h"
#include "support/backend_test.h"
#include "velda5/matchmake.h"

#include <map>

namespace Quill::Testing {
namespace {

using Velda::Api::Presence::PresenceApi;
using Velda::Api::Push::PUSH_MESSAGE_TYPE_PRESENCE_SESSION_UPDATE;
using Velda::Api::Push::PUSH_MESSAGE_TYPE_PRESENCE_USER_UPDATE;
using Velda::Api::Push::PushMessageHeader;
using Velda::Api::Push::PushToken;
using Velda::Api::Push::Presence::PresenceSessionUpdate;
using Velda::Api::Push::Presence::PresenceSessionUpdateVersion;
using Velda::Api::Push::Presence::PresenceUserUpdateVersion;

/// The codes that one operation's result callback was given.
struct Outcome
{
    Outcome() = default;
    Outcome(const Outcome&) = delete;

    static void Record(uint32_t code, void* context) { static_cast<Outcome*>(context)->codes.push_back(code); }

    std::vector<uint32_t> codes;
    const velda5_result_callback callback{this, Record};
};

struct Member
{
    std::string user_id;
    std::string data;
    bool is_owner = false;
    bool is_local = false;

    friend bool operator==(const Member&, const Member&) = default;
    friend void PrintTo(const Member& member, std::ostream* out)
    {
        *out << '{' << member.user_id << ", \"" << member.data << "\", " << member.is_owner << member.is_local << '}';
    }
};

/// A status as the game reads it.
struct Status
{
    uint32_t state = VELDA5_MATCHMAKE_STATE_NONE;
    std::string play_list_id;
    std::string id;
    std::string data;
    int32_t max_players = 0;
    std::vector<std::pair<std::string, std::string>> variants;
    std::vector<Member> members;
    /// Of the update that brought it.
    uint32_t reason = 0;
};

Status Read(velda5_matchmake_session_status* record, uint32_t reason = 0)
{
    Status status{record->state,
                  record->play_list_id,
                  record->session.id,
                  record->session.data,
                  record->session.max_players,
                  {},
                  {},
                  reason};
    for (uint64_t index = 0; index < record->session.variants_count; ++index)
        status.variants.emplace_back(record->session.variants[index].id, record->session.variants[index].value);
    for (uint64_t index = 0; index < record->session.members_count; ++index)
    {
        const velda5_matchmake_session_member& member = record->session.members[index];
        status.members.push_back({member.user_id, member.data, member.is_owner != 0, member.is_local != 0});
    }
    velda5_release_matchmake_session_status(&record);
    EXPECT_EQ(record, nullptr);
    return status;
}

/// Each client's session updates, in order.
std::map<velda5_session*, std::vector<Status>> session_updates;

void CollectSessionUpdate(velda5_session* client, velda5_matchmake_session_status* status, uint32_t reason)
{
    session_updates[client].push_back(Read(status, reason));
}

void IgnorePresence(velda5_session*, uint32_t, uint32_t, const char*) {}

class Matchmake : public BackendTest
{
protected:
    Matchmake() { session_updates.clear(); }
    ~Matchmake() override { session_updates.clear(); }

    /// A player whose presence is online, and whose session updates are collected.
    velda5_session* Connect(const char* login)
    {
        velda5_session* client = SignIn(login);
        velda5_matchmake_subscribe_on_session_update(client, CollectSessionUpdate);
        velda5_presence_connect(client, IgnorePresence, login);
        PumpUntil([&] { return PresenceOf(client).CheckPresenceConnected() == SUCCESS; });
        return client;
    }

    static PresenceService& PresenceOf(velda5_session* client)
    {
        return static_cast<AuthSessionClient*>(client)->GetPresence();
    }

    static Status StatusOf(velda5_session* client) { return Read(velda5_matchmake_session_get_status(client)); }

    /// Until the client's latest session update shows this state.
    static void PumpUntilUpdate(velda5_session* client, uint32_t state)
    {
        PumpUntil([&] { return !session_updates[client].empty() && session_updates[client].back().state == state; });
    }

    /// Creates a session that the client leads, and waits for its outcome.
    void Create(velda5_session* client, const velda5_matchmake_session_create_params& params = {})
    {
        Outcome created;
        ASSERT_EQ(velda5_matchmake_session_create(client, &params, &created.callback), VELDA5_SUCCESS);
        PumpUntil([&] { return !created.codes.empty(); });
        EXPECT_THAT(created.codes, ElementsAre(VELDA5_SUCCESS));
        EXPECT_EQ(StatusOf(client).state, VELDA5_MATCHMAKE_STATE_GAME);
    }

    /// Pushes a long operation's result to the user, as the next version of its stream.
    void PushResult(const std::string& user_id, const std::string& correlation_id, uint32_t code)
    {
        PresenceUserUpdateVersion payload;
        payload.set_version(backend.TakePushVersion(user_id, PUSH_MESSAGE_TYPE_PRESENCE_USER_UPDATE));
        auto& result = *payload.mutable_update()->mutable_long_operation_result();
        result.set_correlation_id(correlation_id);
        result.set_result_code(static_cast<Velda::Api::Errors::ErrorCode>(code));
        ASSERT_TRUE(backend.Push(user_id, PUSH_MESSAGE_TYPE_PRESENCE_USER_UPDATE, payload));
    }

    const ScopedVariable transport{"VELDA5_PUSH_TRANSPORT", "stream"};
};

TEST_F(Matchmake, APlayerQueuesAndStopsAndEachAnswerComesOnce)
{
    velda5_session* alice = Connect("alice");
    const velda5_matchmake_dc_ping pings[] = {{"eu-west", 31}};
    const char* modes[] = {"duel", "team"};
    const velda5_matchmake_queue_variants variants[] = {{"mode", modes, 2}};
    const velda5_matchmake_start_params params{{"ranked", pings, 1}, variants, 1};

    EXPECT_EQ(velda5_matchmake_start(alice, nullptr, nullptr), VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(velda5_matchmake_stop(alice, nullptr), VELDA5_SDK_INVALID_STATE);
    Outcome started;
    ASSERT_EQ(velda5_matchmake_start(alice, &params, &started.callback), VELDA5_SUCCESS);
    // The state is NONE until the backend pushes QUEUE, but the first start is still on its way.
    EXPECT_EQ(velda5_matchmake_start(alice, &params, nullptr), VELDA5_SDK_BUSY);
    PumpUntilUpdate(alice, VELDA5_MATCHMAKE_STATE_QUEUE);
    PumpUntil([&] { return !started.codes.empty(); });

    EXPECT_THAT(started.codes, ElementsAre(VELDA5_SUCCESS));
    EXPECT_EQ(StatusOf(alice).play_list_id, "ranked");
    const auto sent = backend.Requests(PresenceApi::MatchmakeStart).at(0).message.options();
    EXPECT_EQ(sent.options().playlist_id(), "ranked");
    EXPECT_EQ(sent.options().pings(0).ping(), 31);
    EXPECT_THAT(sent.variants(0).values(), ElementsAre("duel", "team"));
    EXPECT_EQ(velda5_matchmake_start(alice, &params, nullptr), VELDA5_SDK_INVALID_STATE);

    Outcome stopped;
    ASSERT_EQ(velda5_matchmake_stop(alice, &stopped.callback), VELDA5_SUCCESS);
    PumpUntilUpdate(alice, VELDA5_MATCHMAKE_STATE_NONE);
    Settle();
    EXPECT_THAT(stopped.codes, ElementsAre(VELDA5_SUCCESS));
    EXPECT_EQ(StatusOf(alice).play_list_id, "");
    EXPECT_THAT(started.codes, SizeIs(1));
}

TEST_F(Matchmake, AFailedStartStopOrLeaveGivesTheCallbackItsCodeAsItCame)
{
    velda5_session* alice = Connect("alice");
    const velda5_matchmake_start_params params{};
    // No code that the library knows, which any other result would make 2.
    constexpr uint32_t STRANGE = 777;

    backend.Next(PresenceApi::MatchmakeStart).Fail(STRANGE);
    // While its callback runs, the start is still under way.
    struct Retry
    {
        velda5_session* client;
        std::vector<uint32_t> codes;
    } started{alice, {}};
    const velda5_result_callback retry{&started, [](uint32_t code, void* context) {
                                           auto& self = *static_cast<Retry*>(context);
                                           const velda5_matchmake_start_params again{};
                                           self.codes = {code, velda5_matchmake_start(self.client, &again, nullptr)};
                                       }};
    ASSERT_EQ(velda5_matchmake_start(alice, &params, &retry), VELDA5_SUCCESS);
    PumpUntil([&] { return !started.codes.empty(); });
    EXPECT_THAT(started.codes, ElementsAre(STRANGE, VELDA5_SDK_BUSY));

    ASSERT_EQ(velda5_matchmake_start(alice, &params, nullptr), VELDA5_SUCCESS);
    PumpUntilUpdate(alice, VELDA5_MATCHMAKE_STATE_QUEUE);
    Settle();
    backend.Next(PresenceApi::MatchmakeStop).Fail(STRANGE);
    Outcome stopped;
    ASSERT_EQ(velda5_matchmake_stop(alice, &stopped.callback), VELDA5_SUCCESS);
    PumpUntil([&] { return !stopped.codes.empty(); });
    EXPECT_THAT(stopped.codes, ElementsAre(STRANGE));

    ASSERT_EQ(velda5_matchmake_stop(alice, nullptr), VELDA5_SUCCESS);
    PumpUntilUpdate(alice, VELDA5_MATCHMAKE_STATE_NONE);
    Settle();
    Create(alice);
    backend.Next(PresenceApi::MatchmakeSessionLeave).Fail(STRANGE);
    Outcome left;
    ASSERT_EQ(velda5_matchmake_session_leave(alice, &left.callback), VELDA5_SUCCESS);
    PumpUntil([&] { return !left.codes.empty(); });
    EXPECT_THAT(left.codes, ElementsAre(STRANGE));
    TakeLines();
}

TEST_F(Matchmake, ASessionThatOnePlayerCreatesTheOtherJoinsChangesAndLeaves)
{
    velda5_session* alice = Connect("alice");
    velda5_session* bob = Connect("bob");
    const velda5_matchmake_variant map[] = {{"map", "harbour"}};
    Create(alice, {{"casual", nullptr, 0}, {4, VELDA5_MATCHMAKE_JIP_ENABLED, 1}, map, 1});

    const Status created = StatusOf(alice);
    EXPECT_EQ(created.play_list_id, "casual");
    EXPECT_EQ(created.max_players, 4);
    EXPECT_THAT(created.variants, ElementsAre(std::pair<std::string, std::string>{"map", "harbour"}));
    EXPECT_THAT(created.members, ElementsAre(Member{"user-alice", "", true, true}));
    EXPECT_EQ(session_updates[alice].back().reason, VELDA5_MATCHMAKE_SESSION_REASON_JOIN);

    // Bob finds the session in alice's presence.
    struct Found
    {
        bool done = false;
        std::string session_id;
    } found;
    const velda5_presence_users_presence_callback look{
        &found, [](uint32_t code, void* context, velda5_presence_users_presence* users) {
            auto& result = *static_cast<Found*>(context);
            result.done = true;
            if (code == VELDA5_SUCCESS && users->users_count == 1 && users->users[0].sessions_count == 1)
                result.session_id = users->users[0].sessions[0].id;
            velda5_release_presence_users_presence(&users);
        }};
    const char* alice_id = "user-alice";
    ASSERT_EQ(velda5_presence_get_users_presence_data(bob, &alice_id, 1, &look), VELDA5_SUCCESS);
    PumpUntil([&] { return found.done; });
    const std::string session_id = found.session_id;
    EXPECT_EQ(session_id, created.id);
    ASSERT_FALSE(session_id.empty());
    Outcome joined;
    ASSERT_EQ(velda5_matchmake_session_join(bob, session_id.c_str(), &joined.callback), VELDA5_SUCCESS);
    PumpUntil([&] { return !joined.codes.empty() && StatusOf(alice).members.size() == 2; });
    EXPECT_THAT(joined.codes, ElementsAre(VELDA5_SUCCESS));
    EXPECT_THAT(StatusOf(bob).members,
                ElementsAre(Member{"user-alice", "", true, false}, Member{"user-bob", "", false, true}));
    EXPECT_EQ(velda5_matchmake_session_set_data(bob, "bob's"), VELDA5_SDK_NOT_AN_OWNER);

    // Values that the game sets often go out once, the latest of them, and show once the backend has them.
    EXPECT_EQ(velda5_matchmake_session_set_data(alice, "first"), VELDA5_SUCCESS);
    EXPECT_EQ(velda5_matchmake_session_set_data(alice, "round two"), VELDA5_SUCCESS);
    EXPECT_EQ(velda5_matchmake_session_set_member_data(bob, "ready"), VELDA5_SUCCESS);
    const velda5_matchmake_variant variants[] = {{"map", "docks"}, {"time", "night"}};
    EXPECT_EQ(velda5_matchmake_session_set_variants(alice, variants, 2), VELDA5_SUCCESS);
    UpdateAfter(1001);
    PumpUntil([&] {
        const Status status = StatusOf(alice);
        return status.data == "round two" && status.members[1].data == "ready" && status.variants.size() == 2;
    });
    EXPECT_EQ(backend.CountRequests(PresenceApi::MatchmakeSessionSetData), 1u);
    EXPECT_EQ(StatusOf(bob).data, "round two");
    // The same variants in another order are no change.
    const velda5_matchmake_variant reordered[] = {{"time", "night"}, {"map", "docks"}};
    EXPECT_EQ(velda5_matchmake_session_set_variants(alice, reordered, 2), VELDA5_SUCCESS);
    UpdateAfter(1001);
    Settle();
    EXPECT_EQ(backend.CountRequests(PresenceApi::MatchmakeSessionSetVariants), 1u);

    Outcome settled;
    const velda5_matchmake_session_settings settings{8, VELDA5_MATCHMAKE_JIP_DISABLED, 2};
    ASSERT_EQ(velda5_matchmake_session_set_settings(alice, &settings, &settled.callback), VELDA5_SUCCESS);
    Outcome led;
    ASSERT_EQ(velda5_matchmake_session_set_owner(alice, "user-bob", &led.callback), VELDA5_SUCCESS);
    PumpUntil([&] { return StatusOf(bob).members[1].is_owner && StatusOf(bob).max_players == 8; });
    Settle();
    EXPECT_THAT(settled.codes, ElementsAre(VELDA5_SUCCESS));
    EXPECT_THAT(led.codes, ElementsAre(VELDA5_SUCCESS));
    EXPECT_EQ(velda5_matchmake_session_set_owner(alice, "user-alice", nullptr), VELDA5_SDK_NOT_AN_OWNER);

    Outcome left;
    ASSERT_EQ(velda5_matchmake_session_leave(alice, &left.callback), VELDA5_SUCCESS);
    EXPECT_EQ(velda5_matchmake_session_leave(alice, nullptr), VELDA5_SDK_BUSY);
    PumpUntil([&] { return !left.codes.empty() && StatusOf(bob).members.size() == 1; });
    EXPECT_THAT(left.codes, ElementsAre(VELDA5_SUCCESS));
    const Status alone = StatusOf(alice);
    EXPECT_EQ(alone.state, VELDA5_MATCHMAKE_STATE_NONE);
    EXPECT_THAT(alone.members, IsEmpty());
    EXPECT_EQ(session_updates[alice].back().reason, VELDA5_MATCHMAKE_SESSION_REASON_LEAVE);
    EXPECT_THAT(StatusOf(bob).members, ElementsAre(Member{"user-bob", "ready", true, true}));
    EXPECT_EQ(velda5_matchmake_session_leave(alice, nullptr), VELDA5_SDK_INVALID_STATE);

    // Alice comes back, and the new owner removes her, and nobody who is not there.
    ASSERT_EQ(velda5_matchmake_session_join(alice, session_id.c_str(), nullptr), VELDA5_SUCCESS);
    PumpUntil([&] { return StatusOf(bob).members.size() == 2; });
    const char* removed_ids[] = {"user-alice", "user-nobody"};
    Outcome removed;
    ASSERT_EQ(velda5_matchmake_session_remove_members(bob, removed_ids, 2, &removed.callback), VELDA5_SUCCESS);
    PumpUntil([&] { return !removed.codes.empty() && StatusOf(alice).state == VELDA5_MATCHMAKE_STATE_NONE; });
    EXPECT_THAT(removed.codes, ElementsAre(VELDA5_SUCCESS));
    EXPECT_EQ(session_updates[alice].back().reason, VELDA5_MATCHMAKE_SESSION_REASON_KICK);
    EXPECT_THAT(StatusOf(bob).members, SizeIs(1));
}

TEST_F(Matchmake, AResultPushedBeforeItsAnswerKeepsItsCode)
{
    velda5_session* bob = Connect("bob");
    // The backend pushes its outcome at once; the answer waits.
    const auto answer = backend.Next(PresenceApi::MatchmakeSessionJoin).Hold();
    Outcome joined;
    ASSERT_EQ(velda5_matchmake_session_join(bob, "session-none", &joined.callback), VELDA5_SUCCESS);
    PumpUntil([&] { return !TakeLines("id 'operation-1' is not exist!").empty(); });
    answer.Release();
    PumpUntil([&] { return !joined.codes.empty(); });
    Settle();

    EXPECT_THAT(joined.codes, ElementsAre(VELDA5_NOT_FOUND));
    EXPECT_THAT(TakeLines("correlation id 'operation-1' already processed in push update."), SizeIs(1));
}

TEST_F(Matchmake, AResultThatComesTwiceEndsItsOperationOnce)
{
    velda5_session* alice = Connect("alice");
    // The answer names an operation whose results the test pushes, after the answer.
    backend.Next(PresenceApi::MatchmakeSessionCreate).Edit([](auto& response) { response.set_correlation_id("mine"); });
    // The context of the callback lives as long as the test, so that a second call would show.
    Outcome created;
    const velda5_matchmake_session_create_params params{};
    ASSERT_EQ(velda5_matchmake_session_create(alice, &params, &created.callback), VELDA5_SUCCESS);
    PumpUntilUpdate(alice, VELDA5_MATCHMAKE_STATE_GAME);
    Settle();
    TakeLines("is not exist!");

    PushResult("user-alice", "mine", VELDA5_SUCCESS);
    PushResult("user-alice", "mine", VELDA5_ABORTED);
    PumpUntil([&] { return !TakeLines("id 'mine' is not exist!").empty(); });
    EXPECT_THAT(created.codes, ElementsAre(VELDA5_SUCCESS));
}

TEST_F(Matchmake, ALeaveIsBusyOnlyUntilItsResultOrAReset)
{
    velda5_session* alice = Connect("alice");
    Create(alice);

    // An answer without an id ends the leave with 103, and leaves nothing busy.
    backend.Next(PresenceApi::MatchmakeSessionLeave).Edit([](auto& response) { response.clear_correlation_id(); });
    Outcome unnamed;
    ASSERT_EQ(velda5_matchmake_session_leave(alice, &unnamed.callback), VELDA5_SUCCESS);
    PumpUntil([&] { return !unnamed.codes.empty(); });
    PumpUntilUpdate(alice, VELDA5_MATCHMAKE_STATE_NONE);
    EXPECT_THAT(unnamed.codes, ElementsAre(VELDA5_SDK_INTERNAL_ERROR));
    EXPECT_EQ(velda5_matchmake_session_leave(alice, nullptr), VELDA5_SDK_INVALID_STATE);
    TakeLines("is not exist!");

    // A result that the answer finds already there leaves nothing busy either.
    Create(alice);
    const auto held = backend.Next(PresenceApi::MatchmakeSessionLeave).Hold();
    Outcome early;
    ASSERT_EQ(velda5_matchmake_session_leave(alice, &early.callback), VELDA5_SUCCESS);
    PumpUntil([&] { return !TakeLines("is not exist!").empty(); });
    held.Release();
    PumpUntil([&] { return !early.codes.empty(); });
    Settle();
    EXPECT_THAT(early.codes, ElementsAre(VELDA5_SUCCESS));
    EXPECT_EQ(velda5_matchmake_session_leave(alice, nullptr), VELDA5_SDK_INVALID_STATE);
    TakeLines("already processed");

    // One whose result never comes is busy until presence resets.
    Create(alice);
    backend.Next(PresenceApi::MatchmakeSessionLeave).Edit([](auto& response) { response.set_correlation_id("never"); });
    Outcome lost;
    ASSERT_EQ(velda5_matchmake_session_leave(alice, &lost.callback), VELDA5_SUCCESS);
    PumpUntilUpdate(alice, VELDA5_MATCHMAKE_STATE_NONE);
    Settle();
    TakeLines("is not exist!");
    EXPECT_EQ(velda5_matchmake_session_leave(alice, nullptr), VELDA5_SDK_BUSY);
    velda5_presence_disconnect(alice);
    velda5_presence_connect(alice, IgnorePresence, "alice");
    PumpUntil([&] { return PresenceOf(alice).CheckPresenceConnected() == SUCCESS; });
    EXPECT_EQ(velda5_matchmake_session_leave(alice, nullptr), VELDA5_SDK_INVALID_STATE);

    // Its result still reaches it, normalised, once.
    PushResult("user-alice", "never", 777);
    PumpUntil([&] { return !lost.codes.empty(); });
    EXPECT_THAT(lost.codes, ElementsAre(VELDA5_UNKNOWN_ERROR));
}

TEST_F(Matchmake, WithoutAChannelTheOperationsRefuseAndNeverCallBack)
{
    velda5_session* alice = Connect("alice");
    Create(alice);
    Outcome never;
    std::vector<uint32_t> refusals;
    // As the session goes down, presence is still connected, but the session has no channel to give.
    on_change = [&](velda5_session*, const Change& change) {
        if (change.state != DISCONNECTING)
            return;
        const velda5_matchmake_session_create_params params{};
        const velda5_matchmake_session_settings settings{};
        const char* member = "user-bob";
        refusals = {velda5_matchmake_session_create(alice, &params, &never.callback),
                    velda5_matchmake_session_join(alice, "session-1", &never.callback),
                    velda5_matchmake_session_remove_members(alice, &member, 1, &never.callback),
                    velda5_matchmake_session_set_owner(alice, member, &never.callback),
                    velda5_matchmake_session_set_settings(alice, &settings, &never.callback),
                    velda5_matchmake_session_leave(alice, &never.callback),
                    // Not busy: no leave went out.
                    velda5_matchmake_session_leave(alice, &never.callback)};
    };
    velda5_client_disconnect(alice);
    AwaitEnd(alice);

    EXPECT_THAT(refusals, Each(VELDA5_SDK_NO_SERVICE_ENDPOINT));
    EXPECT_THAT(refusals, SizeIs(7));
    EXPECT_THAT(never.codes, IsEmpty());
    EXPECT_EQ(backend.CountRequests(PresenceApi::MatchmakeSessionLeave), 0u);
}

TEST_F(Matchmake, WithoutPresenceNothingIsSentAndTheStatusIsEmpty)
{
    velda5_session* alice = SignIn("alice");
    const std::size_t requests = backend.CountRequests();
    const velda5_matchmake_start_params params{};
    const velda5_matchmake_session_create_params create{};
    EXPECT_EQ(velda5_matchmake_start(alice, &params, nullptr), VELDA5_SDK_NOT_INITIALIZED);
    EXPECT_EQ(velda5_matchmake_stop(alice, nullptr), VELDA5_SDK_NOT_INITIALIZED);
    EXPECT_EQ(velda5_matchmake_session_leave(alice, nullptr), VELDA5_SDK_NOT_INITIALIZED);
    EXPECT_EQ(velda5_matchmake_session_create(alice, &create, nullptr), VELDA5_SDK_NOT_INITIALIZED);
    EXPECT_EQ(velda5_matchmake_session_set_member_data(alice, "x"), VELDA5_SDK_NOT_INITIALIZED);
    EXPECT_THAT(TakeLines("QUILL/PRESENCE/MATCHMAKE/session_"), SizeIs(2));
    EXPECT_EQ(velda5_matchmake_session_create(nullptr, &create, nullptr), VELDA5_SDK_NOT_INITIALIZED);

    for (velda5_session* client : {alice, static_cast<velda5_session*>(nullptr)})
    {
        const Status status = StatusOf(client);
        EXPECT_EQ(status.state, VELDA5_MATCHMAKE_STATE_NONE);
        EXPECT_EQ(status.id, "");
        EXPECT_THAT(status.members, IsEmpty());
    }
    velda5_release_matchmake_session_status(nullptr);
    EXPECT_EQ(backend.CountRequests(), requests);
}

/// How a pushed update changes the record: the session id by its reason, data, variants and settings only where the
/// update carries them, members that do not fit logged and applied, and a value not yet sent dropped with the game.
TEST_F(Matchmake, APushedSessionUpdateChangesWhatItCarries)
{
    using namespace Velda::Api::Presence;
    using Velda::Api::Push::Presence::PresenceSessionMemberUpdate;
    using Velda::Api::Push::Presence::PresenceSessionMemberUpdateType;
    velda5_session* alice = Connect("alice");
    auto push = [&](const PresenceSessionUpdate& update) {
        PresenceSessionUpdateVersion payload;
        payload.set_version(backend.TakePushVersion("user-alice", PUSH_MESSAGE_TYPE_PRESENCE_SESSION_UPDATE));
        *payload.mutable_update() = update;
        const std::size_t before = session_updates[alice].size();
        ASSERT_TRUE(backend.Push("user-alice", PUSH_MESSAGE_TYPE_PRESENCE_SESSION_UPDATE, payload));
        PumpUntil([&] { return session_updates[alice].size() == before + 1; });
    };
    auto game = [](const char* id, GameSessionIdChangeReason reason) {
        PresenceSessionUpdate update;
        update.set_state(MATCHMAKE_STATE_GAME);
        update.mutable_id()->set_id(id);
        update.mutable_id()->set_reason(reason);
        return update;
    };
    auto member = [](PresenceSessionUpdate& update, PresenceSessionMemberUpdateType type, const char* user_id,
                     bool owner = false) {
        PresenceSessionMemberUpdate& entry = *update.mutable_game_data()->add_members_update();
        entry.set_update_type(type);
        entry.mutable_member_data()->set_user_id(user_id);
        entry.mutable_member_data()->set_is_owner(owner);
        entry.mutable_member_data()->set_data(std::string(user_id) + "'s");
    };
    using Velda::Api::Push::Presence::PRESENCE_SESSION_MEMBER_UPDATE_TYPE_ADD;
    using Velda::Api::Push::Presence::PRESENCE_SESSION_MEMBER_UPDATE_TYPE_REMOVE;
    using Velda::Api::Push::Presence::PRESENCE_SESSION_MEMBER_UPDATE_TYPE_UPDATE;

    PresenceSessionUpdate joined = game("s1", GAME_SESSION_ID_CHANGE_REASON_JOIN);
    auto& data = *joined.mutable_game_data();
    data.mutable_data()->set_data("d1");
    data.mutable_play_list_id()->set_data("casual");
    data.mutable_settings()->set_max_players(4);
    *data.add_variants() = ToProtoGameVariant({"map", "docks"});
    member(joined, PRESENCE_SESSION_MEMBER_UPDATE_TYPE_ADD, "user-alice", true);
    member(joined, PRESENCE_SESSION_MEMBER_UPDATE_TYPE_ADD, "user-bob");
    push(joined);

    // Without game data, and with an id whose reason is NONE, only the state and the reason come.
    push(game("s2", GAME_SESSION_ID_CHANGE_REASON_NONE));
    // No variants keep the variants; members that do not fit are logged and applied.
    PresenceSessionUpdate changed = game("s1", GAME_SESSION_ID_CHANGE_REASON_KICK);
    member(changed, PRESENCE_SESSION_MEMBER_UPDATE_TYPE_ADD, "user-bob");
    member(changed, PRESENCE_SESSION_MEMBER_UPDATE_TYPE_UPDATE, "user-carol");
    member(changed, PRESENCE_SESSION_MEMBER_UPDATE_TYPE_REMOVE, "user-dave");
    push(changed);

    const std::vector<Status>& updates = session_updates[alice];
    ASSERT_THAT(updates, SizeIs(3));
    for (const Status& status : updates)
    {
        EXPECT_EQ(status.id, "s1");
        EXPECT_EQ(status.data, "d1");
        EXPECT_EQ(status.play_list_id, "casual");
        EXPECT_EQ(status.max_players, 4);
        EXPECT_THAT(status.variants, ElementsAre(std::pair<std::string, std::string>{"map", "docks"}));
    }
    EXPECT_EQ(updates[1].reason, VELDA5_MATCHMAKE_SESSION_REASON_NONE);
    EXPECT_EQ(updates[2].reason, VELDA5_MATCHMAKE_SESSION_REASON_KICK);
    EXPECT_THAT(updates[2].members, ElementsAre(Member{"user-alice", "user-alice's", true, true},
                                                Member{"user-bob", "user-bob's", false, false},
                                                Member{"user-carol", "user-carol's", false, false}));
    EXPECT_THAT(TakeLines("QUILL/PRESENCE/MATCHMAKE_SESSION,ERROR"),
                ElementsAre(HasSubstr("on member add, member with id 'user-bob' already in session!"),
                            HasSubstr("on member update, member with id 'user-carol' not in in session!"),
                            HasSubstr("on member remove, member with id 'user-dave' not in in session!")));

    // A queue keeps the session id and the settings, and drops the members and a value that waits for its turn.
    backend.Next(PresenceApi::MatchmakeSessionSetData).Fail(777);
    ASSERT_EQ(velda5_matchmake_session_set_data(alice, "first"), VELDA5_SUCCESS);
    PumpUntil([&] { return !TakeLines("on_error_callback").empty(); });
    const std::size_t sent = backend.CountRequests(PresenceApi::MatchmakeSessionSetData);
    ASSERT_EQ(velda5_matchmake_session_set_data(alice, "unsent"), VELDA5_SUCCESS);
    PresenceSessionUpdate queued;
    queued.set_state(MATCHMAKE_STATE_QUEUE);
    queued.mutable_queue_data()->set_play_list_id("ranked");
    push(queued);
    Status status = updates.back();
    EXPECT_EQ(status.id, "s1");
    EXPECT_EQ(status.play_list_id, "ranked");
    EXPECT_EQ(status.max_players, 4);
    EXPECT_EQ(status.data, "");
    EXPECT_THAT(status.variants, IsEmpty());
    EXPECT_THAT(status.members, IsEmpty());
    PresenceSessionUpdate back = game("s1", GAME_SESSION_ID_CHANGE_REASON_JOIN);
    member(back, PRESENCE_SESSION_MEMBER_UPDATE_TYPE_ADD, "user-alice", true);
    push(back);
    UpdateAfter(1001);
    Settle();
    EXPECT_EQ(backend.CountRequests(PresenceApi::MatchmakeSessionSetData), sent);

    // Out of the game, the play list and the settings go too.
    push(PresenceSessionUpdate());
    status = updates.back();
    EXPECT_EQ(status.state, VELDA5_MATCHMAKE_STATE_NONE);
    EXPECT_EQ(status.play_list_id, "");
    EXPECT_EQ(status.max_players, 0);
    EXPECT_EQ(status.id, "s1");
    TakeLines();
}

/// Session updates as the stream delivers them: in version order, once, under the stream's token, whole, and only
/// while presence is connected.
TEST_F(Matchmake, SessionUpdatesAreHeldOrDroppedAsTheyCome)
{
    velda5_session* alice = Connect("alice");
    auto update = [](const char* play_list_id) {
        PresenceSessionUpdate queued;
        queued.set_state(Velda::Api::Presence::MATCHMAKE_STATE_QUEUE);
        queued.mutable_queue_data()->set_play_list_id(play_list_id);
        return queued;
    };
    auto push = [&](int32_t version, const char* play_list_id, const std::optional<PushToken>& token = {}) {
        PresenceSessionUpdateVersion payload;
        payload.set_version(version);
        *payload.mutable_update() = update(play_list_id);
        ASSERT_TRUE(backend.Push("user-alice", PUSH_MESSAGE_TYPE_PRESENCE_SESSION_UPDATE, payload, token));
    };

    // The second comes first, and waits for the first.
    push(2, "second");
    push(1, "first");
    PumpUntil([&] { return session_updates[alice].size() == 2; });
    // Twice, with a token of another stream, and damaged: none is applied.
    push(2, "again");
    PushToken stranger;
    stranger.set_instance_key(99);
    push(3, "stranger", stranger);
    PresenceSessionUpdateVersion damaged;
    damaged.set_version(3);
    std::string bytes = damaged.SerializeAsString() + "\xff";
    ASSERT_TRUE(backend.PushFrame("user-alice", [&] {
        PushMessageHeader header;
        header.set_message_type(PUSH_MESSAGE_TYPE_PRESENCE_SESSION_UPDATE);
        *header.mutable_token() = *backend.PushStreams().back().token;
        const std::string head = header.SerializeAsString();
        std::string frame(4, '\0');
        frame[0] = static_cast<char>(head.size());
        return frame + head + bytes;
    }()));
    push(3, "third");
    PumpUntil([&] { return session_updates[alice].size() == 3; });
    Settle();
    EXPECT_THAT(session_updates[alice],
                ElementsAre(Field(&Status::play_list_id, "first"), Field(&Status::play_list_id, "second"),
                            Field(&Status::play_list_id, "third")));
    TakeLines();

    // While presence waits for its Connect answer, an update is counted but not applied.
    velda5_presence_disconnect(alice);
    const auto connect = backend.Next(PresenceApi::Connect).Hold();
    velda5_presence_connect(alice, IgnorePresence, "alice");
    PumpUntil([&] { return connect.HasArrived(); });
    PresenceSessionUpdateVersion early;
    early.set_version(backend.TakePushVersion("user-alice", PUSH_MESSAGE_TYPE_PRESENCE_SESSION_UPDATE));
    *early.mutable_update() = update("early");
    ASSERT_TRUE(backend.Push("user-alice", PUSH_MESSAGE_TYPE_PRESENCE_SESSION_UPDATE, early));
    UpdateAfter(50);
    UpdateAfter(50);
    connect.Release();
    PumpUntil([&] { return PresenceOf(alice).CheckPresenceConnected() == SUCCESS; });
    EXPECT_THAT(session_updates[alice], SizeIs(3));
    EXPECT_EQ(StatusOf(alice).state, VELDA5_MATCHMAKE_STATE_NONE);
    TakeLines();
}

} // namespace
} // namespace Quill::Testing
