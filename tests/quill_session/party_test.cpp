// Parties through the exports, with two players against the local backend: what one does, both see, by push.

#include "Presence/PresenceService.stub.h"
#include "Push/Presence/Presence.pb.h"
#include "support/backend_test.h"
#include "velda5/party.h"
#include "velda5/presence.h"

#include <map>
#include <span>

namespace Quill::Testing {
namespace {

using namespace Velda::Api::Push;
using namespace Velda::Api::Push::Presence;
using namespace Velda::Api::Presence;

/// A party as one player sees it: "user:data" per member, with a '*' for the owner.
struct View
{
    std::string id;
    std::string data;
    std::string join_code;
    Texts members;
};

View Read(velda5_party_status* status)
{
    View view{status->id, status->data, status->join_code, {}};
    for (const velda5_party_member& member : std::span(status->members, status->members_count))
        view.members.push_back(std::string(member.user_id) + ":" + member.data + (member.is_owner ? "*" : ""));
    velda5_release_party_status(&status);
    return view;
}

View StatusOf(velda5_session* client)
{
    return Read(velda5_party_get_status(client));
}

Texts List(velda5_string_array* list)
{
    Texts texts(list->items, list->items + list->count);
    velda5_release_string_array(&list);
    EXPECT_EQ(list, nullptr);
    return texts;
}

/// What each player's subscriptions were told, as "update <party id>", "invite <user>" and so on.
std::map<velda5_session*, Texts> notices;
/// The last presence state of each player.
std::map<velda5_session*, uint32_t> presence;

void NotePresence(velda5_session* client, uint32_t state, uint32_t /*code*/, const char* /*message*/)
{
    presence[client] = state;
}

/// Runs inside the party-update callback.
std::function<void(velda5_session* client)> on_update;

void NoteUpdate(velda5_session* client, velda5_party_status* status)
{
    notices[client].push_back("update " + Read(status).id);
    if (on_update)
        on_update(client);
}

void NoteInvite(velda5_session* client, const char* user_id)
{
    notices[client].push_back(std::string("invite ") + user_id);
}

void NoteAcceptConfirmed(velda5_session* client, const char* user_id)
{
    notices[client].push_back(std::string("accepted ") + user_id);
}

void NoteRejectConfirmed(velda5_session* client, const char* user_id)
{
    notices[client].push_back(std::string("rejected ") + user_id);
}

void NoteAnswer(velda5_session* client, const char* user_id, uint32_t answer)
{
    notices[client].push_back("answer " + std::string(user_id) + " " + std::to_string(answer));
}

void NoteRevoke(velda5_session* client, const char* user_id)
{
    notices[client].push_back(std::string("revoked ") + user_id);
}

class Party : public BackendTest
{
protected:
    Party()
    {
        notices.clear();
        presence.clear();
        on_update = nullptr;
    }

    ~Party() override
    {
        notices.clear();
        presence.clear();
        on_update = nullptr;
    }

    /// A player whose presence is connected, subscribed to everything.
    velda5_session* Join(const char* login)
    {
        velda5_session* client = SignIn(login);
        velda5_presence_connect(client, NotePresence, (std::string(login) + "-static").c_str());
        PumpUntil([&] { return presence[client] == ONLINE; });
        velda5_party_subscribe_on_party_update(client, NoteUpdate);
        velda5_party_subscribe_on_get_invite(client, NoteInvite);
        velda5_party_subscribe_on_get_revoke(client, NoteRevoke);
        velda5_party_subscribe_on_invite_accept_confirmed(client, NoteAcceptConfirmed);
        velda5_party_subscribe_on_invite_reject_confirmed(client, NoteRejectConfirmed);
        velda5_party_subscribe_on_get_invite_answer(client, NoteAnswer);
        return client;
    }

    /// A result callback whose codes go to `codes`.
    velda5_result_callback Result()
    {
        return {&codes,
                [](uint32_t code, void* context) { static_cast<std::deque<uint32_t>*>(context)->push_back(code); }};
    }

    /// Runs a request and gives its result, once the pushes of the same moment have arrived.
    uint32_t Done(uint32_t started)
    {
        EXPECT_EQ(started, VELDA5_SUCCESS);
        if (started != VELDA5_SUCCESS)
            return started;
        PumpUntil([&] { return !codes.empty(); });
        Settle();
        const uint32_t code = codes.front();
        codes.pop_front();
        return code;
    }

    /// Alice's new party, with `data`, which lets anyone join.
    velda5_session* CreateParty(velda5_session* alice, const char* data = "hello")
    {
        velda5_party_create_params params{
            {4, VELDA5_PARTY_INVITE_DELEGATION_OWNER, VELDA5_PARTY_JOIN_DELEGATION_EVERYONE, 1, 0}, data, "a-data"};
        const velda5_result_callback result = Result();
        EXPECT_EQ(Done(velda5_party_create(alice, &params, &result)), VELDA5_SUCCESS);
        PumpUntil([&] { return !StatusOf(alice).id.empty(); });
        return alice;
    }

    /// The player, once both it and Alice see it in her party.
    velda5_session* JoinAlice(velda5_session* alice, velda5_session* player)
    {
        const velda5_result_callback result = Result();
        EXPECT_EQ(Done(velda5_party_join(player, "user-alice", &result)), VELDA5_SUCCESS);
        PumpUntil([&] { return StatusOf(player).members.size() == 2 && StatusOf(alice).members.size() == 2; });
        return player;
    }

    /// Lets the party's tick send what was set.
    void PassASecond()
    {
        UpdateAfter(1001);
        Settle();
    }

    static Texts TakeNotices(velda5_session* client) { return std::exchange(notices[client], {}); }

    std::deque<uint32_t> codes;
    const ScopedVariable transport{"VELDA5_PUSH_TRANSPORT", "stream"};
};

TEST_F(Party, AnInvitedPlayerJoinsAndBothFollowTheDataTheLeadAndTheMembers)
{
    velda5_session* alice = CreateParty(Join("alice"));
    velda5_session* bob = Join("bob");
    const std::string party = StatusOf(alice).id;
    EXPECT_THAT(TakeNotices(alice), ElementsAre("update " + party));
    EXPECT_THAT(StatusOf(alice).members, ElementsAre("user-alice:a-data*"));
    EXPECT_EQ(StatusOf(alice).data, "hello");

    const velda5_result_callback result = Result();
    EXPECT_EQ(Done(velda5_party_invite_send(alice, "user-bob", &result)), VELDA5_SUCCESS);
    PumpUntil([&] { return !notices[bob].empty(); });
    EXPECT_THAT(TakeNotices(bob), ElementsAre("invite user-alice"));
    EXPECT_THAT(List(velda5_party_get_invited_users(alice)), ElementsAre("user-bob"));
    EXPECT_THAT(List(velda5_party_get_received_invites(bob)), ElementsAre("user-alice"));

    EXPECT_EQ(Done(velda5_party_invite_accept(bob, "user-alice", &result)), VELDA5_SUCCESS);
    PumpUntil([&] { return notices[alice].size() == 2; });
    EXPECT_THAT(TakeNotices(alice), UnorderedElementsAre("update " + party, "answer user-bob 0"));
    EXPECT_THAT(TakeNotices(bob), ElementsAre("accepted user-alice", "update " + party));
    EXPECT_THAT(List(velda5_party_get_invited_users(alice)), IsEmpty());
    EXPECT_THAT(List(velda5_party_get_received_invites(bob)), IsEmpty());
    for (velda5_session* player : {alice, bob})
        EXPECT_THAT(StatusOf(player).members, ElementsAre("user-alice:a-data*", "user-bob:"));

    // Values that are set often go out once a second, and come back by push.
    EXPECT_EQ(velda5_party_set_data(alice, "first"), VELDA5_SUCCESS);
    EXPECT_EQ(velda5_party_set_data(alice, "world"), VELDA5_SUCCESS);
    EXPECT_EQ(velda5_party_set_member_data(bob, "b-data"), VELDA5_SUCCESS);
    EXPECT_EQ(velda5_party_set_data(bob, "mine"), VELDA5_SDK_NOT_AN_OWNER);
    EXPECT_EQ(StatusOf(alice).data, "hello");
    PassASecond();
    PumpUntil([&] { return StatusOf(bob).data == "world" && StatusOf(alice).members[1] == "user-bob:b-data"; });
    EXPECT_EQ(backend.CountRequests(PresenceApi::PartySetData), 1u);

    EXPECT_EQ(Done(velda5_party_set_leader(alice, "user-bob", &result)), VELDA5_SUCCESS);
    PumpUntil([&] { return StatusOf(alice).members[1] == "user-bob:b-data*"; });
    EXPECT_EQ(StatusOf(bob).members[0], "user-alice:a-data");
    EXPECT_EQ(velda5_party_join_code_generate(alice, &result), VELDA5_SDK_NOT_AN_OWNER);
    EXPECT_EQ(Done(velda5_party_join_code_generate(bob, &result)), VELDA5_SUCCESS);
    PumpUntil([&] { return !StatusOf(alice).join_code.empty(); });
    EXPECT_EQ(StatusOf(alice).join_code, StatusOf(bob).join_code);
}

TEST_F(Party, AnInviteTakenBackOrRejectedLeavesBothListsEmpty)
{
    velda5_session* alice = CreateParty(Join("alice"));
    velda5_session* bob = Join("bob");
    const velda5_result_callback result = Result();

    EXPECT_EQ(Done(velda5_party_invite_send(alice, "user-bob", &result)), VELDA5_SUCCESS);
    EXPECT_EQ(velda5_party_invite_send(alice, "user-bob", &result), VELDA5_SDK_INVALID_STATE);
    EXPECT_EQ(Done(velda5_party_invite_revoke(alice, "user-bob", &result)), VELDA5_SUCCESS);
    PumpUntil([&] { return notices[bob].size() == 2; });
    EXPECT_THAT(TakeNotices(bob), ElementsAre("invite user-alice", "revoked user-alice"));
    EXPECT_THAT(List(velda5_party_get_received_invites(bob)), IsEmpty());
    EXPECT_THAT(List(velda5_party_get_invited_users(alice)), IsEmpty());

    EXPECT_EQ(Done(velda5_party_invite_send(alice, "user-bob", &result)), VELDA5_SUCCESS);
    PumpUntil([&] { return notices[bob].size() == 1; });
    EXPECT_EQ(Done(velda5_party_invite_reject(bob, "user-alice", &result)), VELDA5_SUCCESS);
    PumpUntil([&] { return notices[alice].size() == 2; });
    EXPECT_THAT(TakeNotices(alice), ElementsAre("update " + StatusOf(alice).id, "answer user-bob 2"));
    EXPECT_THAT(TakeNotices(bob), ElementsAre("invite user-alice", "rejected user-alice"));
    EXPECT_THAT(List(velda5_party_get_received_invites(bob)), IsEmpty());
    EXPECT_THAT(List(velda5_party_get_invited_users(alice)), IsEmpty());
    EXPECT_THAT(StatusOf(bob).members, IsEmpty());
}

TEST_F(Party, JoinCodesKicksLeavesAndTheDisbandEmptyTheParty)
{
    velda5_session* alice = CreateParty(Join("alice"));
    velda5_session* bob = Join("bob");
    const velda5_result_callback result = Result();

    EXPECT_EQ(Done(velda5_party_join_code_generate(alice, &result)), VELDA5_SUCCESS);
    PumpUntil([&] { return !StatusOf(alice).join_code.empty(); });
    const std::string code = StatusOf(alice).join_code;
    EXPECT_EQ(Done(velda5_party_join_code_use(bob, code.c_str(), &result)), VELDA5_SUCCESS);
    PumpUntil([&] { return StatusOf(alice).members.size() == 2 && StatusOf(bob).members.size() == 2; });
    EXPECT_EQ(StatusOf(bob).data, "hello");
    EXPECT_EQ(StatusOf(bob).join_code, code);
    // Only the leader takes the code back, and then it lets nobody in.
    EXPECT_EQ(velda5_party_join_code_reset(bob, &result), VELDA5_SDK_NOT_AN_OWNER);
    EXPECT_EQ(Done(velda5_party_join_code_reset(alice, &result)), VELDA5_SUCCESS);
    PumpUntil([&] { return StatusOf(alice).join_code.empty() && StatusOf(bob).join_code.empty(); });

    EXPECT_EQ(Done(velda5_party_leave(bob, &result)), VELDA5_SUCCESS);
    PumpUntil([&] { return StatusOf(alice).members.size() == 1; });
    EXPECT_TRUE(StatusOf(bob).id.empty());
    EXPECT_THAT(StatusOf(bob).members, IsEmpty());
    EXPECT_EQ(velda5_party_leave(bob, &result), VELDA5_SDK_NOT_A_MEMBER);
    EXPECT_EQ(Done(velda5_party_join_code_use(bob, code.c_str(), &result)), VELDA5_PRESENCE_PARTY_JOIN_NO_PARTY);

    // Joining by the leader's id, as the party lets everyone join.
    EXPECT_EQ(Done(velda5_party_join(bob, "user-alice", &result)), VELDA5_SUCCESS);
    PumpUntil([&] { return StatusOf(bob).members.size() == 2; });
    EXPECT_EQ(Done(velda5_party_remove_member(alice, "user-bob", &result)), VELDA5_SUCCESS);
    PumpUntil([&] { return StatusOf(bob).id.empty() && StatusOf(alice).members.size() == 1; });

    EXPECT_EQ(velda5_party_disband(bob, &result), VELDA5_SDK_NOT_AN_OWNER);
    EXPECT_EQ(Done(velda5_party_disband(alice, &result)), VELDA5_SUCCESS);
    PumpUntil([&] { return StatusOf(alice).id.empty(); });
    // A refused join reaches the callback with the backend's code.
    EXPECT_EQ(Done(velda5_party_join(bob, "user-alice", &result)), VELDA5_PRESENCE_PARTY_JOIN_NO_PARTY);
}

TEST_F(Party, EachNewPartyHasAnIdOfItsOwnPastTheNinth)
{
    velda5_session* bob = CreateParty(Join("bob"));
    velda5_session* alice = CreateParty(Join("alice"));
    const std::string alices = StatusOf(alice).id;
    const velda5_result_callback result = Result();
    // Ids that sort before the older party's, as "party-10" does before "party-2".
    for (int party = 0; party < 10; ++party)
    {
        EXPECT_EQ(Done(velda5_party_disband(bob, &result)), VELDA5_SUCCESS);
        PumpUntil([&] { return StatusOf(bob).id.empty(); });
        CreateParty(bob);
        ASSERT_NE(StatusOf(bob).id, alices);
    }
    EXPECT_EQ(StatusOf(alice).id, alices);
    EXPECT_EQ(StatusOf(alice).members.size(), 1);
}

TEST_F(Party, UpdatesBeforeTheConnectionTwiceMisaddressedOrDamagedAreDroppedAndEarlyOnesHeld)
{
    velda5_session* alice = SignIn("alice");
    velda5_party_subscribe_on_party_update(alice, NoteUpdate);
    const auto connect = backend.Next(PresenceApi::Connect).Hold();
    velda5_presence_connect(alice, NotePresence, "static");
    PumpUntil([&] { return backend.CountRequests(PresenceApi::Connect) == 1; });

    const auto party = [&](const char* id, PartyIdChangeReason reason, int32_t version = 0) {
        PresencePartyUpdateVersion payload;
        payload.set_version(version ? version
                                    : backend.TakePushVersion("user-alice", PUSH_MESSAGE_TYPE_PRESENCE_PARTY_UPDATE));
        payload.mutable_update()->mutable_id()->set_id(id);
        payload.mutable_update()->mutable_id()->set_reason(reason);
        return payload;
    };
    // User updates count in every state; an empty event marks where the stream has got to.
    const auto mark = [&] {
        PresenceUserUpdateVersion payload;
        payload.set_version(backend.TakePushVersion("user-alice", PUSH_MESSAGE_TYPE_PRESENCE_USER_UPDATE));
        payload.mutable_update()->add_invite_events();
        backend.Push("user-alice", PUSH_MESSAGE_TYPE_PRESENCE_USER_UPDATE, payload);
        PumpUntil([&] { return !TakeLines("unknown type of update!").empty(); });
    };

    backend.Push("user-alice", PUSH_MESSAGE_TYPE_PRESENCE_PARTY_UPDATE, party("early", PARTY_ID_CHANGE_REASON_CREATE));
    mark();
    connect.Release();
    PumpUntil([&] { return presence[alice] == ONLINE; });
    EXPECT_THAT(TakeNotices(alice), IsEmpty());
    EXPECT_TRUE(StatusOf(alice).id.empty());

    // The second of two comes first, and waits for the first.
    const PresencePartyUpdateVersion created = party("created", PARTY_ID_CHANGE_REASON_CREATE);
    const PresencePartyUpdateVersion renamed = party("renamed", PARTY_ID_CHANGE_REASON_JOIN);
    backend.Push("user-alice", PUSH_MESSAGE_TYPE_PRESENCE_PARTY_UPDATE, renamed);
    backend.Push("user-alice", PUSH_MESSAGE_TYPE_PRESENCE_PARTY_UPDATE, created);
    PumpUntil([&] { return notices[alice].size() == 2; });
    EXPECT_THAT(TakeNotices(alice), ElementsAre("update created", "update renamed"));
    EXPECT_THAT(TakeLines("squad join before squad leave!"), SizeIs(1));

    PushToken stranger;
    stranger.set_user_key("another");
    const struct
    {
        std::function<void()> push;
        std::string line;
    } dropped[] = {
        {[&] { backend.Push("user-alice", PUSH_MESSAGE_TYPE_PRESENCE_PARTY_UPDATE, renamed); },
         "QUILL/PUSH,ERROR:PushMessage update is on hold now."},
        {[&] {
             backend.Push("user-alice", PUSH_MESSAGE_TYPE_PRESENCE_PARTY_UPDATE,
                          party("stranger", PARTY_ID_CHANGE_REASON_CREATE, renamed.version() + 1), stranger);
         },
         "QUILL/PUSH,ERROR:PushMessageHeader failed token validation, ignoring this message!"},
        {[&] { backend.PushFrame("user-alice", "\xff\xff\xff\xff"); },
         "QUILL/PUSH,ERROR:PushMessageHeader parse error!"},
    };
    for (const auto& each : dropped)
    {
        each.push();
        PumpUntil([&] { return !TakeLines(each.line).empty(); });
    }
    EXPECT_THAT(TakeAssertions(), ElementsAre("parseResult"));
    EXPECT_THAT(TakeNotices(alice), IsEmpty());
    EXPECT_EQ(StatusOf(alice).id, "renamed");
}

TEST_F(Party, ACutStreamCarriesThePartyOnAndANewTokenMakesThePlayerRejoin)
{
    velda5_session* alice = CreateParty(Join("alice"));
    velda5_session* bob = JoinAlice(alice, Join("bob"));
    const velda5_result_callback result = Result();
    const auto bob_streams = [&] {
        std::size_t count = 0;
        for (const auto& stream : backend.PushStreams())
            count += stream.user_id == "user-bob" && stream.token;
        return count;
    };
    const auto alice_sets = [&](const char* data) {
        EXPECT_EQ(velda5_party_set_data(alice, data), VELDA5_SUCCESS);
        PassASecond();
        PumpUntil([&] { return StatusOf(bob).data == data; });
    };

    // The same token: nothing starts over.
    backend.CutPush("user-bob");
    PumpUntil([&] { return bob_streams() == 2; });
    alice_sets("after the cut");
    EXPECT_EQ(presence[bob], ONLINE);
    EXPECT_EQ(backend.CountRequests(PresenceApi::Connect), 2u);

    // A new token: presence starts over, and the party with it, until the player rejoins.
    backend.RenewPushTokens();
    backend.CutPush("user-bob");
    PumpUntil([&] { return backend.CountRequests(PresenceApi::Connect) == 3 && presence[bob] == ONLINE; });
    Settle();
    EXPECT_TRUE(StatusOf(bob).id.empty());
    EXPECT_EQ(Done(velda5_party_join(bob, "user-alice", &result)), VELDA5_SUCCESS);
    PumpUntil([&] { return StatusOf(bob).members.size() == 2; });
    EXPECT_EQ(StatusOf(bob).data, "after the cut");
    alice_sets("after the new token");
}

TEST_F(Party, APlayerWhosePresenceStartsOverIsInNoPartyAndMayStartAnother)
{
    velda5_session* alice = CreateParty(Join("alice"));
    velda5_session* bob = JoinAlice(alice, Join("bob"));

    // The client forgets its party with its presence, and so does the backend. The game hears nothing of a disconnect
    // of its own, and its presence starts over only when it connects again.
    velda5_presence_disconnect(bob);
    PumpUntil([&] { return StatusOf(alice).members.size() == 1; });
    presence[bob] = OFFLINE;
    velda5_presence_connect(bob, NotePresence, "bob-static");
    PumpUntil([&] { return presence[bob] == ONLINE; });
    Settle();
    EXPECT_TRUE(StatusOf(bob).id.empty());
    CreateParty(bob, "bob's");
    EXPECT_THAT(StatusOf(bob).members, ElementsAre("user-bob:a-data*"));

    // Also when the backend never heard that presence ended: a connection starts with no party. The game still wants
    // presence, which comes back with the session by itself, and may be online before SignIn() has returned.
    backend.Next(PresenceApi::Disconnect).Fail(VELDA5_UNAVAILABLE);
    backend.Next(PresenceApi::Disconnect).Fail(VELDA5_UNAVAILABLE);
    EXPECT_EQ(velda5_disconnect_everything(), VELDA5_SUCCESS);
    for (const auto& [client, login] : {std::pair{alice, "alice"}, std::pair{bob, "bob"}})
    {
        AwaitEnd(client);
        EXPECT_EQ(presence[client], OFFLINE);
        SignIn(client, login);
        PumpUntil([player = client] { return presence[player] == ONLINE; });
        Settle();
        EXPECT_TRUE(StatusOf(client).id.empty());
    }
    JoinAlice(CreateParty(alice), bob);
    EXPECT_THAT(StatusOf(alice).members, ElementsAre("user-alice:a-data*", "user-bob:"));
}

TEST_F(Party, EachOperationRefusesWhatItsChecksForbidAndCallsNothingBack)
{
    velda5_session* carol = SignIn("carol");
    velda5_session* alice = CreateParty(Join("alice"));
    velda5_session* bob = JoinAlice(alice, Join("bob"));
    const velda5_result_callback result = Result();
    EXPECT_EQ(Done(velda5_party_invite_send(alice, "user-carol", &result)), VELDA5_SUCCESS);
    // Two make it full.
    const velda5_party_settings settings{2, VELDA5_PARTY_INVITE_DELEGATION_OWNER, 0, 0, 0};
    EXPECT_EQ(Done(velda5_party_set_settings(alice, &settings, &result)), VELDA5_SUCCESS);
    PumpUntil([&] { return notices[bob].size() == 2; });

    const struct
    {
        uint32_t started;
        uint32_t code;
    } refusals[] = {
        {velda5_party_leave(carol, &result), VELDA5_SDK_NOT_INITIALIZED},
        {velda5_party_create(carol, nullptr, &result), VELDA5_SDK_INVALID_PARAMETER},
        {velda5_party_leave(nullptr, &result), VELDA5_SDK_NOT_INITIALIZED},
        {velda5_party_set_member_data(carol, "x"), VELDA5_SDK_NOT_INITIALIZED},
        {velda5_party_set_leader(bob, "user-bob", &result), VELDA5_SDK_NOT_AN_OWNER},
        {velda5_party_set_settings(alice, nullptr, &result), VELDA5_SDK_INVALID_PARAMETER},
        {velda5_party_invite_send(bob, "user-dave", &result), VELDA5_SDK_NOT_AN_OWNER},
        {velda5_party_invite_send(alice, "user-dave", &result), VELDA5_SDK_MAX_COUNT_LIMIT},
        {velda5_party_invite_revoke(alice, "user-dave", &result), VELDA5_SDK_INVALID_STATE},
        {velda5_party_invite_accept(bob, "user-alice", &result), VELDA5_SDK_NOT_FOUND},
        {velda5_party_disband(bob, &result), VELDA5_SDK_NOT_AN_OWNER},
    };
    for (const auto& each : refusals)
        EXPECT_EQ(each.started, each.code);
    Settle();
    EXPECT_THAT(codes, IsEmpty());
    EXPECT_THAT(TakeLines("ERRORTAG=critical"), SizeIs(std::size(refusals) - 3));
    EXPECT_THAT(TakeLines("no such invite"), SizeIs(1));
    EXPECT_THAT(List(velda5_party_get_invited_users(alice)), ElementsAre("user-carol"));
    EXPECT_EQ(velda5_party_get_status(nullptr), nullptr);
    EXPECT_THAT(List(velda5_party_get_received_invites(nullptr)), IsEmpty());
}

TEST_F(Party, AnInviteThatCannotBeSentLeavesNobodyInvited)
{
    velda5_session* alice = CreateParty(Join("alice"));
    uint32_t started = VELDA5_SUCCESS;
    Texts invited;
    on_change = [&](velda5_session* client, const Change& change) {
        if (client != alice || change.state != DISCONNECTING)
            return;
        // Presence is still connected, but the session has no channel for it any more.
        const velda5_result_callback result = Result();
        started = velda5_party_invite_send(alice, "user-bob", &result);
        invited = List(velda5_party_get_invited_users(alice));
    };
    velda5_client_disconnect(alice);
    AwaitEnd(alice);
    EXPECT_EQ(started, VELDA5_SDK_NO_SERVICE_ENDPOINT);
    EXPECT_THAT(invited, IsEmpty());
    EXPECT_THAT(codes, IsEmpty());
}

TEST_F(Party, AnInviteCallThatFailsTakesBackWhatItStored)
{
    velda5_session* alice = CreateParty(Join("alice"));
    velda5_session* bob = Join("bob");
    const velda5_result_callback result = Result();
    constexpr uint32_t REFUSED = VELDA5_PRESENCE_PARTY_NOT_INVITABLE;

    // The invited player answers while the send is on its way, so that taking the send back finds nobody to remove:
    // the failure is logged first, then the step that cannot be taken back.
    const auto send = backend.Next(PresenceApi::PartyInviteSend).Hold().Fail(REFUSED);
    EXPECT_EQ(velda5_party_invite_send(alice, "user-bob", &result), VELDA5_SUCCESS);
    PresenceUserUpdateVersion answered;
    answered.set_version(backend.TakePushVersion("user-alice", PUSH_MESSAGE_TYPE_PRESENCE_USER_UPDATE));
    InviteEvent& event = *answered.mutable_update()->add_invite_events();
    event.set_event_type(INVITE_EVENT_TYPE_ACCEPT_SUCCESS_RECEIVED);
    event.mutable_data()->set_user_id_from("user-alice");
    event.mutable_data()->set_user_id_to("user-bob");
    // Her notices so far are of the party's creation.
    TakeNotices(alice);
    backend.Push("user-alice", PUSH_MESSAGE_TYPE_PRESENCE_USER_UPDATE, answered);
    PumpUntil([&] { return !notices[alice].empty(); });
    EXPECT_THAT(TakeNotices(alice), ElementsAre("answer user-bob 0"));
    TakeLines();
    send.Release();
    EXPECT_EQ(Done(VELDA5_SUCCESS), REFUSED);
    EXPECT_THAT(TakeLines("QUILL/PRESENCE/"),
                ElementsAre(HasSubstr("QUILL/PRESENCE/CORE/on_error_callback,ERROR,ERRORTAG=critical"),
                            HasSubstr("Try to remove invite from user (id 'user-bob')")));

    // A failed revoke keeps the player invited, and its callback gets a code that is none of ours as unknown; a failed
    // answer lists the invite again.
    EXPECT_EQ(Done(velda5_party_invite_send(alice, "user-bob", &result)), VELDA5_SUCCESS);
    PumpUntil([&] { return !notices[bob].empty(); });
    backend.Next(PresenceApi::PartyInviteRevoke).Fail(777);
    EXPECT_EQ(Done(velda5_party_invite_revoke(alice, "user-bob", &result)), VELDA5_UNKNOWN_ERROR);
    EXPECT_THAT(List(velda5_party_get_invited_users(alice)), ElementsAre("user-bob"));
    const auto accept = backend.Next(PresenceApi::PartyInviteAccept).Hold().Fail(REFUSED);
    EXPECT_EQ(velda5_party_invite_accept(bob, "user-alice", &result), VELDA5_SUCCESS);
    EXPECT_THAT(List(velda5_party_get_received_invites(bob)), IsEmpty());
    accept.Release();
    EXPECT_EQ(Done(VELDA5_SUCCESS), REFUSED);
    EXPECT_THAT(List(velda5_party_get_received_invites(bob)), ElementsAre("user-alice"));
}

TEST_F(Party, SettingTheWantedDataAgainIsSentWhenThePartyHoldsOther)
{
    velda5_session* alice = CreateParty(Join("alice"), "hello");
    // The empty text is what was wanted so far, yet the party holds another.
    EXPECT_EQ(velda5_party_set_data(alice, ""), VELDA5_SUCCESS);
    PassASecond();
    PumpUntil([&] { return StatusOf(alice).data.empty(); });
    const auto sent = backend.Requests(PresenceApi::PartySetData);
    ASSERT_THAT(sent, SizeIs(1));
    EXPECT_EQ(sent[0].message.data(), "");

    EXPECT_EQ(velda5_party_set_data(alice, ""), VELDA5_SUCCESS);
    PassASecond();
    EXPECT_EQ(backend.CountRequests(PresenceApi::PartySetData), 1u);
}

TEST_F(Party, AnUpdateCallbackMayResubscribeAndDisconnect)
{
    velda5_session* alice = Join("alice");
    on_update = [](velda5_session* client) {
        velda5_party_subscribe_on_party_update(client, nullptr);
        velda5_presence_disconnect(client);
    };
    const velda5_result_callback result = Result();
    velda5_party_create_params params{};
    EXPECT_EQ(Done(velda5_party_create(alice, &params, &result)), VELDA5_SUCCESS);
    PumpUntil([&] { return backend.CountRequests(PresenceApi::Disconnect) == 1; });
    Settle();
    EXPECT_THAT(TakeNotices(alice), SizeIs(1));
    EXPECT_TRUE(StatusOf(alice).id.empty());
}

} // namespace
} // namespace Quill::Testing
