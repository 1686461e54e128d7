// The presence component of a game client's session: the player's presence connection with the presence service. It
// connects once the game has asked for it, the session is online and the session's push stream has its token, and it
// tells the game each change of that connection's state.

#pragma once

#include "Push/Presence/Presence.pb.h"
#include "http_client/request_trace.h"
#include "quill_session/component_presence/presence_request.h"
#include "quill_session/component_presence/user_cache.h"
#include "quill_session/quill_push_connection.h"
#include "quill_session/quill_session_component_push.h"
#include "quill_session/service_client.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Quill {

class AuthSessionClient;

constexpr const char* PRESENCE_SERVICE_NAME = "Velda.Api.Presence.PresenceApi";

/// The operations of presence that the exports reach.
class PresenceInterface
{
public:
    using StateCallback = PushConnection::StateCallback;

    /// Asks the presence service for the presence of 1 to 63 users, which is stored in the cache before the callback
    /// (which may be empty) runs inside a later velda5_update(). SDK_INVALID_STATE unless connected,
    /// SDK_INVALID_PARAMETER for no ids or too many, SDK_NO_SERVICE_ENDPOINT without a channel: then nothing is sent
    /// and the callback never runs.
    virtual Error get_users_presence_status(const Vector<std::string>& user_ids, UsersPresenceCallback callback) = 0;
    /// What the cache holds of the user, in any state; a refresh is queued when it is missing or old.
    virtual CachedPresenceLookup retrieve_cached_user_presence_data(const std::string& user_id) = 0;
    /// Replaces the function told of each user's presence that the cache stores. An empty one ends it.
    virtual void subscribe_user_presence_data_update(UserPresenceUpdateCallback callback) = 0;
    /// Records the wish to connect, the static property that each Connect carries, and the state callback, replacing
    /// those of an earlier call. It starts nothing itself.
    virtual void connect(StateCallback stateCallback, const std::string& staticProperty) = 0;
    /// Forgets all three, so that the game hears nothing more, and disconnects.
    virtual void disconnect() = 0;

protected:
    ~PresenceInterface() = default;
};

using Velda::Api::Push::Presence::InviteEvent;
using Velda::Api::Push::Presence::PresenceUserUpdate;

class PresenceService final : public ServiceClient, public PresenceInterface, private PushReceiver
{
public:
    /// Where the player's own updates go: the invite events to the party's invites, in order, and then the result of
    /// a long operation, when the update names one, to matchmaking.
    struct UserUpdateHandlers
    {
        std::function<void(const google::protobuf::RepeatedPtrField<InviteEvent>& events)> invite_events;
        std::function<void(const std::string& correlation_id, const Error& result)> long_operation_result;
    };

    explicit PresenceService(AuthSessionClient& owner);
    ~PresenceService() override;

    /// Once, as the session initialises: resets and registers the component as optional.
    void Initialize();
    /// Each frame, in every state of the session.
    void Update();
    void Terminate() { connection.Reset(); }

    /// The session's authorization component disconnects, or the session no longer wants the component.
    void OnPushFailure(uint32_t code, const std::string& message) { connection.DisconnectWithReason(code, message); }

    PushConnection::State GetState() const { return connection.GetState(); }

    /// The guard of the operations that change a party or a session: SDK_NOT_INITIALIZED unless connected. (The query
    /// of other users' presence answers SDK_INVALID_STATE instead.)
    ErrorCode CheckPresenceConnected() const { return connection.IsConnected() ? SUCCESS : SDK_NOT_INITIALIZED; }

    /// The one sender of the party and matchmaking requests: it puts the session's user context into the request and
    /// sends it, or traces it and refuses with SDK_NO_SERVICE_ENDPOINT while there is no channel, when no routine
    /// will run. A failure reaches the session, which disconnects presence only for a fatal one. `tag`, if given,
    /// receives the call's tag.
    template <class Request, class Response>
    Error SendRequest(Method<Request, Response> method, std::type_identity_t<Request> request,
                      std::type_identity_t<CallRoutines<Response>> routines, CallTag* tag = nullptr)
    {
        *request.mutable_context() = GetUserContext();
        const auto channel = GetChannel();
        if (!channel)
        {
            LogProtoMessage(request);
            return {SDK_NO_SERVICE_ENDPOINT, NO_CHANNEL_TEXT};
        }
        const CallTag sent = Call(*channel, method, request, std::move(routines), {.force = false});
        if (tag)
            *tag = sent;
        return {};
    }

    /// The signed-in user's id.
    const std::string& GetLocalUserId() const { return GetUserId(); }

    /// Each of the player's own updates, in version order, whatever the state.
    void OnPresenceUserUpdate(const PresenceUserUpdate& update);
    void SetUserUpdateHandlers(UserUpdateHandlers handlers) { userUpdateHandlers = std::move(handlers); }

    Error get_users_presence_status(const Vector<std::string>& user_ids, UsersPresenceCallback callback) override;
    CachedPresenceLookup retrieve_cached_user_presence_data(const std::string& user_id) override;
    void subscribe_user_presence_data_update(UserPresenceUpdateCallback callback) override;

    void connect(StateCallback stateCallback, const std::string& staticProperty) override;
    void disconnect() override;

private:
    void OnPushConnectFailed(uint32_t code) override { connection.OnPushConnectFailed(code); }
    void OnPushReconnected() override { connection.OnPushReconnected(); }

    bool SendConnect();
    void SendDisconnect();

    ClientPushComponent& push;
    std::string staticProperty;
    PushConnection connection;
    Owned<PresenceUserCache> userCache;
    UserUpdateHandlers userUpdateHandlers;
};

} // namespace Quill
