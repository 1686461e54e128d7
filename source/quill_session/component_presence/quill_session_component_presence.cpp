// The presence connection's two calls, and the component's place in its session.

#include "quill_session/component_presence/quill_session_component_presence.h"

#include "Presence/PresenceService.stub.h"
#include "Push/Presence/Presence.pb.h"
#include "http_client/request_trace.h"
#include "quill_os/quill_log.h"
#include "quill_session/quill_auth_session_client.h"

namespace Quill {

using Velda::Api::Presence::PresenceApi;
// The session has a ConnectRequest of its own.
using PresenceConnectRequest = Velda::Api::Presence::ConnectRequest;
using Velda::Api::Presence::ConnectResponse;
using Velda::Api::Presence::DisconnectRequest;
using Velda::Api::Presence::DisconnectResponse;
using Velda::Api::Push::PUSH_MESSAGE_TYPE_PRESENCE_PARTY_UPDATE;
using Velda::Api::Push::PUSH_MESSAGE_TYPE_PRESENCE_SESSION_UPDATE;
using Velda::Api::Push::PUSH_MESSAGE_TYPE_PRESENCE_USER_UPDATE;
using Velda::Api::Push::Presence::PresencePartyUpdateVersion;
using Velda::Api::Push::Presence::PresenceSessionUpdateVersion;
using Velda::Api::Push::Presence::PresenceUserUpdate;
using Velda::Api::Push::Presence::PresenceUserUpdateVersion;

// Ties the player's presence connection to its session: it registers as an optional component,
// routes three types of push to the party, matchmaking and invite handling, and sends the Connect
// and Disconnect calls. The connection object decides when to call, and reaches back through the
// lambdas given to it here. Update drives it each frame and lets the parts send their due values
// only while connected. A reset of the connection makes the parts forget their state.
PresenceService::PresenceService(AuthSessionClient& owner)
    : ServiceClient(owner, PRESENCE_SERVICE_NAME),
      push(owner.GetPush()),
      party(MakeOwned<PartyPushBehavior>(*this)),
      matchmake(MakeOwned<MatchmakePushBehavior>(*this)),
      connection(push, PRESENCE_SERVICE_NAME,
                 {.send_connect = [this] { return SendConnect(); },
                  .send_disconnect = [this] { SendDisconnect(); },
                  .reset = [this] { OnReset(); },
                  .idle_assertion = "srvPrsInstance.getState() == PresenceService::STATE::DISCONNECTED"}),
      userCache(MakeOwned<PresenceUserCache>(*this))
{
    // Added in the constructor's body, when the party and matchmaking records that the routes use
    // already exist.
    push.AddReceiver(
        *this, {MakePushRoute<PresenceUserUpdateVersion>(PUSH_MESSAGE_TYPE_PRESENCE_USER_UPDATE, true,
                                                         [this](const auto& update) { OnPresenceUserUpdate(update); }),
                MakePushRoute<PresencePartyUpdateVersion>(PUSH_MESSAGE_TYPE_PRESENCE_PARTY_UPDATE, true,
                                                          [this](const auto& update) { party->OnPartyPush(update); }),
                MakePushRoute<PresenceSessionUpdateVersion>(
                    PUSH_MESSAGE_TYPE_PRESENCE_SESSION_UPDATE, true,
                    [this](const auto& update) { matchmake->OnSessionPush(update); })});
}

PresenceService::~PresenceService()
{
    // The routes capture this object. The destructor's body runs before the members are destroyed,
    // so no push can reach a record that is gone.
    push.RemoveReceiver(*this);
}

void PresenceService::Initialize()
{
    // Comes before the registration, after which the session may call the callbacks and ask for
    // the state.
    connection.Reset();
    session.RegisterComponent({.connect_callback = [this] { connection.OnComponentConnect(); },
                               .disconnect_callback = [this] { connection.OnComponentDisconnect(); },
                               .get_state_callback = [this] { return connection.GetComponentState(); },
                               .component_name = PRESENCE_SERVICE_NAME,
                               .component_type = _q3l_session_component_type_optional});
}

void PresenceService::Update()
{
    // The connection goes first, so a state change made here already counts in the check below:
    // the parts tick in the frame that connects and stay quiet in the one that disconnects.
    connection.Update();
    if (connection.IsConnected())
    {
        matchmake->Tick();
        party->Tick();
        userCache->Tick();
    }
}

// The connection gets its reset lambda before userCache is constructed, so this may run only once
// the constructor has finished.
void PresenceService::OnReset()
{
    party->Reset();
    matchmake->Reset();
    userCache->Reset();
}

void PresenceService::OnPresenceUserUpdate(const PresenceUserUpdate& update)
{
    party->OnUserInviteEvents(update.invite_events(), GetUserId());
    // Handed over with no test for whether the update carries a result, so the matchmaking record
    // has to cope with one that brings only invite events.
    matchmake->OnLongOperationResult(update.long_operation_result());
}

void PresenceService::connect(StateCallback stateCallback, const std::string& property)
{
    // Stored before the wish is recorded, so that a Connect that follows finds it. SendConnect
    // reads it at sending time, so a new property reaches the service with the next Connect.
    staticProperty = property;
    connection.SetStateCallback(std::move(stateCallback));
    connection.Want();
}

void PresenceService::disconnect()
{
    // The wish goes first, so that the disconnect below is not taken as a loss to recover from,
    // and the callback goes before the disconnect, so that the game is not told of it.
    connection.Unwant();
    staticProperty.clear();
    connection.ClearStateCallback();
    connection.DisconnectWithReason(SUCCESS, "quill presence disconnect");
}

// True says only that the request went to a channel; the outcome arrives later through the
// connection's routines. The user context is not set here because SendRequest adds it.
bool PresenceService::SendConnect()
{
    PresenceConnectRequest request;
    *request.mutable_push_token() = push.GetToken();
    request.set_client_version(session.GetIdentity().build_version);
    request.set_static_property(staticProperty);
    // Any failure disconnects presence.
    return SendRequest(PresenceApi::Connect, std::move(request), connection.ConnectRoutines<ConnectResponse>(), nullptr,
                       {})
        .IsSuccess();
}

void PresenceService::SendDisconnect()
{
    // This call does not go through SendRequest, so it has to put in the user context itself.
    DisconnectRequest request;
    *request.mutable_context() = GetUserContext();
    // Also while the session goes down. The name is what the assertion line shows; the request is traced first, sent
    // or not.
    const auto prsCh = GetChannel(true);
    if (!prsCh)
        LogProtoMessage(request);
    // The assertion also yields its condition, so without a channel the method returns here and
    // never dereferences the null one below.
    if (!Q3L_ASSERT(prsCh))
        return;
    Call(*prsCh, PresenceApi::Disconnect, request, connection.DisconnectRoutines<DisconnectResponse>());
}

} // namespace Quill
