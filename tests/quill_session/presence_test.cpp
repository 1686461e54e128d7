// The presence connection through the exports, against the local backend: it connects once the push stream has its
// token, carries that token, follows the stream when it changes, and is told when the stream cannot be opened.

#include "Presence/PresenceService.stub.h"
#include "Push/Presence/Presence.pb.h"
#include "quill_session/component_economy/quill_session_component_economy.h"
#include "quill_session/component_presence/quill_session_component_presence.h"
#include "quill_session/quill_auth_session_client.h"
#include "quill_session/quill_session_component_push.h"
#include "support/backend_test.h"
#include "velda5/economy.h"
#include "velda5/party.h"
#include "velda5/presence.h"

namespace Quill::Testing {
namespace {

using Velda::Api::Presence::PresenceApi;
using namespace Velda::Api::Push;
using namespace Velda::Api::Push::Presence;

/// What the presence callback was told, of any client.
Changes presence_changes;
/// Runs inside the presence callback.
std::function<void(velda5_session* client)> on_presence;

void CollectPresence(velda5_session* client, uint32_t state, uint32_t code, const char* message)
{
    presence_changes.push_back({state, code, message});
    if (on_presence)
        on_presence(client);
}

class Presence : public BackendTest
{
protected:
    // The library's end tells the callback of a connection that is left.
    Presence()
    {
        presence_changes.clear();
        on_presence = nullptr;
    }

    ~Presence() override
    {
        presence_changes.clear();
        on_presence = nullptr;
    }

    /// A player whose presence is online.
    velda5_session* ConnectPresence(const char* login = "alice", const char* property = "static")
    {
        velda5_session* client = SignIn(login);
        velda5_presence_connect(client, CollectPresence, property);
        PumpUntil([] { return !presence_changes.empty() && presence_changes.back().state == ONLINE; });
        EXPECT_THAT(TakePresence(), ElementsAre(Change{CONNECTING}, Change{ONLINE}));
        return client;
    }

    static Changes TakePresence() { return std::exchange(presence_changes, {}); }

    static const PushComponent& PushOf(velda5_session* client)
    {
        return static_cast<AuthSessionClient*>(client)->GetPush();
    }

    std::vector<LocalBackend::PushStreamRecord> Streams() const { return backend.PushStreams(); }

    static Texts ReceivedInvites(velda5_session* client)
    {
        velda5_string_array* invites = velda5_party_get_received_invites(client);
        Texts inviters(invites->items, invites->items + invites->count);
        velda5_release_string_array(&invites);
        return inviters;
    }

    /// The stream comes back with a new token, at once or after its first attempt was refused.
    void ExpectReconnectionWithNewToken(bool refused_first)
    {
        velda5_session* alice = ConnectPresence();
        backend.RenewPushTokens();
        if (refused_first)
            backend.RefusePushStreams(1);
        backend.CutPush("user-alice");
        PumpUntil([] { return presence_changes.size() == 4; });

        EXPECT_THAT(TakePresence(),
                    ElementsAre(Change{DISCONNECTING, VELDA5_SUCCESS, "push reconnect"},
                                Change{OFFLINE, VELDA5_SUCCESS, "service reset"}, Change{CONNECTING}, Change{ONLINE}));
        const auto connects = backend.Requests(PresenceApi::Connect);
        ASSERT_THAT(connects, SizeIs(2));
        EXPECT_EQ(connects[1].message.push_token().SerializeAsString(), PushOf(alice).GetToken().SerializeAsString());
        EXPECT_NE(connects[1].message.push_token().instance_key(), connects[0].message.push_token().instance_key());
        EXPECT_EQ(backend.CountRequests(PresenceApi::Disconnect), 1u);
    }

    const ScopedVariable transport{"VELDA5_PUSH_TRANSPORT", "stream"};
};

TEST_F(Presence, ConnectsWithTheStreamsTokenAndDisconnectsWithoutAReport)
{
    velda5_session* alice = SignIn("alice");
    velda5_presence_connect(alice, CollectPresence, "first");
    velda5_presence_connect(alice, CollectPresence, "static");
    PumpUntil([] { return !presence_changes.empty() && presence_changes.back().state == ONLINE; });
    EXPECT_THAT(TakePresence(), ElementsAre(Change{CONNECTING}, Change{ONLINE}));

    const auto connects = backend.Requests(PresenceApi::Connect);
    ASSERT_THAT(connects, SizeIs(1));
    EXPECT_EQ(connects[0].message.static_property(), "static");
    EXPECT_EQ(connects[0].message.push_token().SerializeAsString(), Streams()[0].token->SerializeAsString());
    EXPECT_EQ(connects[0].message.context().data().user_identity(), "user-alice");
    EXPECT_FALSE(connects[0].message.client_version().empty());

    velda5_presence_disconnect(alice);
    PumpUntil([&] { return backend.CountRequests(PresenceApi::Disconnect) == 1; });
    Settle();
    EXPECT_THAT(TakePresence(), IsEmpty());
    EXPECT_EQ(static_cast<AuthSessionClient*>(alice)->GetPresence().GetState(), PushConnection::State::DISCONNECTED);
    // The last receiver has left the stream.
    EXPECT_FALSE(PushOf(alice).IsConnected());
}

TEST_F(Presence, ACutStreamThatKeepsItsTokenKeepsTheConnection)
{
    velda5_session* alice = ConnectPresence();
    backend.CutPush("user-alice");
    PumpUntil([&] { return Streams().size() == 2 && Streams()[1].token && PushOf(alice).IsConnected(); });
    Settle();

    EXPECT_THAT(TakePresence(), IsEmpty());
    EXPECT_EQ(backend.CountRequests(PresenceApi::Connect), 1u);
    EXPECT_EQ(backend.CountRequests(PresenceApi::Disconnect), 0u);
}

TEST_F(Presence, ANewTokenResetsTheConnectionAndConnectsWithIt)
{
    ExpectReconnectionWithNewToken(false);
}

TEST_F(Presence, ANewTokenAfterARefusedReconnectionResetsTheConnectionToo)
{
    ExpectReconnectionWithNewToken(true);
}

TEST_F(Presence, ANewTokenForgetsTheInvitesThatWerePushedWhilePresenceWasIdle)
{
    // The economy keeps the stream open; presence is never connected.
    velda5_session* alice = SignIn("alice");
    ASSERT_EQ(velda5_economy_connect(alice, nullptr, nullptr), VELDA5_SUCCESS);
    PumpUntil([&] {
        return static_cast<AuthSessionClient*>(alice)->GetEconomy().GetState() == PushConnection::State::CONNECTED;
    });

    PresenceUserUpdateVersion invite;
    invite.set_version(backend.TakePushVersion("user-alice", PUSH_MESSAGE_TYPE_PRESENCE_USER_UPDATE));
    InviteEvent& event = *invite.mutable_update()->add_invite_events();
    event.set_event_type(INVITE_EVENT_TYPE_INVITE_RECEIVED);
    event.mutable_data()->set_invite_id("invite-1");
    event.mutable_data()->set_user_id_from("user-bob");
    event.mutable_data()->set_user_id_to("user-alice");
    ASSERT_TRUE(backend.Push("user-alice", PUSH_MESSAGE_TYPE_PRESENCE_USER_UPDATE, invite));
    PumpUntil([&] { return ReceivedInvites(alice) == Texts{"user-bob"}; });

    backend.RenewPushTokens();
    backend.CutPush("user-alice");
    PumpUntil([&] { return Streams().size() == 2 && Streams()[1].token && PushOf(alice).IsConnected(); });
    Settle();
    EXPECT_THAT(ReceivedInvites(alice), IsEmpty());
    EXPECT_THAT(TakePresence(), IsEmpty());
}

TEST_F(Presence, ACallbackThatDisconnectsEndsTheConnection)
{
    velda5_session* alice = SignIn("alice");
    on_presence = [](velda5_session* client) {
        if (presence_changes.back().state == ONLINE)
            velda5_presence_disconnect(client);
    };
    velda5_presence_connect(alice, CollectPresence, "static");
    PumpUntil([&] { return backend.CountRequests(PresenceApi::Disconnect) == 1; });
    Settle();
    EXPECT_THAT(TakePresence(), ElementsAre(Change{CONNECTING}, Change{ONLINE}));
}

TEST_F(Presence, TheSessionsEndDisconnectsPresence)
{
    velda5_session* alice = ConnectPresence();
    velda5_client_disconnect(alice);
    AwaitEnd(alice);
    Settle();
    EXPECT_THAT(TakePresence(), ElementsAre(Change{DISCONNECTING, VELDA5_SUCCESS, "component disconnect"},
                                            Change{OFFLINE, VELDA5_SUCCESS, "service reset"}));
}

TEST_F(Presence, WithoutAChannelConnectIsTracedButNotSentAndTheGameMayStartOver)
{
    DropEndpointOfNextSignIn(PresenceApi::SERVICE_NAME);
    velda5_session* alice = SignIn("alice");
    const auto state = [&] { return static_cast<AuthSessionClient*>(alice)->GetPresence().GetState(); };
    for (int request = 0; request < 2; ++request)
    {
        velda5_presence_connect(alice, CollectPresence, "static");
        PumpUntil([&] { return state() == PushConnection::State::CONNECT_SENT; });
        Settle();
        EXPECT_THAT(TakeLines("Velda/Api/Presence/ConnectRequest:"), SizeIs(1));
        EXPECT_THAT(TakePresence(), ElementsAre(Change{CONNECTING}));

        // Nothing is in flight that could end the wait, so the next connect starts over.
        velda5_presence_disconnect(alice);
        EXPECT_EQ(state(), PushConnection::State::DISCONNECT_PENDING);
    }
    EXPECT_EQ(backend.CountRequests(PresenceApi::Connect), 0u);
}

class OfflinePresence : public Presence
{
protected:
    const ScopedVariable offline{"VELDA5_PUSH_TRANSPORT", "offline"};
};

TEST_F(OfflinePresence, EachConnectReportsThatThePushStreamFailedOnce)
{
    velda5_session* alice = SignIn("alice");
    for (int request = 0; request < 2; ++request)
    {
        velda5_presence_connect(alice, CollectPresence, "static");
        PumpUntil([] { return presence_changes.size() == 2; });
        UpdateAfter(100);
        UpdateAfter(100);
        EXPECT_THAT(TakePresence(), ElementsAre(Change{CONNECTING}, Change{OFFLINE, VELDA5_SDK_NO_SERVICE_ENDPOINT,
                                                                           "push connect failed"}));
    }
    EXPECT_EQ(backend.CountRequests(PresenceApi::Connect), 0u);

    // With no connection, nothing is left to disconnect.
    velda5_presence_disconnect(alice);
    UpdateAfter(100);
    EXPECT_THAT(TakePresence(), IsEmpty());
}

} // namespace
} // namespace Quill::Testing
