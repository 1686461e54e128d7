// The presence component of a game client's session: the player's presence connection with the presence service. It
// connects once the game has asked for it, the session is online and the session's push stream has its token, and it
// tells the game each change of that connection's state.

#pragma once

#include "Push/Presence/Presence.pb.h"
#include "quill_session/component_presence/matchmake_push_behavior.h"
#include "quill_session/component_presence/party_push_behavior.h"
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
    /// The confirmation of an invite operation by push, with the other user's id.
    using InviteConfirmation = std::function<void(std::string user_id)>;
    using UserSubscription = std::function<void(const std::string& user_id)>;

    // The party. Each operation that sends gives SUCCESS once its request is on its way, and its callback runs later
    // with the outcome; a refusal is its result, and then the callback never runs.

    virtual Error party_create(const PartyCreateParamsInfo& params, ErrorCallback done) = 0;
    virtual Error party_disband(ErrorCallback done) = 0;
    virtual Error party_invite_send(const std::string& user_id, ErrorCallback done, InviteConfirmation confirmed) = 0;
    virtual Error party_invite_revoke(const std::string& user_id, ErrorCallback done, InviteConfirmation confirmed) = 0;
    virtual Error party_invite_accept(const std::string& user_id, ErrorCallback done, InviteConfirmation confirmed) = 0;
    virtual Error party_invite_reject(const std::string& user_id, ErrorCallback done, InviteConfirmation confirmed) = 0;
    virtual Error party_remove_member(const std::string& user_id, ErrorCallback done) = 0;
    virtual Error party_set_owner(const std::string& user_id, ErrorCallback done) = 0;
    virtual Error party_set_settings(const PartySettingsInfo& settings, ErrorCallback done) = 0;
    /// Stored, and sent at most once a second.
    virtual Error party_set_data(const std::string& data) = 0;
    virtual Error party_set_member_data(const std::string& data) = 0;
    virtual Error party_generate_join_code(ErrorCallback done) = 0;
    virtual Error party_revert_join_code(ErrorCallback done) = 0;
    virtual Error party_use_join_code(const std::string& join_code, ErrorCallback done) = 0;
    virtual Error party_leave(ErrorCallback done) = 0;
    virtual Error party_join(const std::string& user_id, ErrorCallback done) = 0;
    /// As the backend last pushed it, in every state.
    virtual quill_presence_squad_status party_get_status() const = 0;
    virtual Vector<std::string> party_get_invited_users() const = 0;
    virtual Vector<std::string> party_get_received_invites() const = 0;
    virtual void party_subscribe_on_get_invite(UserSubscription callback) = 0;
    virtual void party_subscribe_on_get_revoke(UserSubscription callback) = 0;
    virtual void party_subscribe_on_invite_accept_confirmed(UserSubscription callback) = 0;
    virtual void party_subscribe_on_invite_reject_confirmed(UserSubscription callback) = 0;
    virtual void party_subscribe_on_get_invite_answer(
        std::function<void(const std::string& user_id, SQUAD_INVITE_ANSWER answer)> callback) = 0;
    virtual void
    party_subscribe_on_party_update(std::function<void(const quill_presence_squad_status& status)> callback) = 0;

    using CodeCallback = MatchmakePushBehavior::CodeCallback;
    using SessionUpdateCallback = MatchmakePushBehavior::SessionUpdateCallback;

    // Matchmaking. Start, stop and leave answer a code as it is, and their callbacks get the codes as they come; the
    // others answer an error. Each operation that sends gives SUCCESS once its request is on its way, and its
    // callback runs later with the outcome; a refusal is its result, and then the callback never runs. Create, join
    // and leave end when the backend pushes their results.

    virtual Error matchmake_session_create(const MatchmakeCreateOptionsInfo& options, ErrorCallback done) = 0;
    virtual Error matchmake_session_join(const std::string& session_id, ErrorCallback done) = 0;
    virtual uint32_t matchmake_session_leave(CodeCallback done) = 0;
    virtual Error matchmake_session_remove_members(const Vector<std::string>& user_ids, ErrorCallback done) = 0;
    /// Stored, and sent at most once a second; so are the member data and the variants.
    virtual Error matchmake_session_set_data(const std::string& data) = 0;
    virtual Error matchmake_session_set_member_data(const std::string& data) = 0;
    virtual Error matchmake_session_set_owner(const std::string& user_id, ErrorCallback done) = 0;
    virtual Error matchmake_session_set_settings(const SessionSettingsInfo& settings, ErrorCallback done) = 0;
    virtual Error matchmake_session_set_variants(const Vector<GameVariantInfo>& variants) = 0;
    virtual uint32_t matchmake_start(const MatchmakeSearchOptionsInfo& options, CodeCallback done) = 0;
    virtual uint32_t matchmake_stop(CodeCallback done) = 0;
    virtual void matchmake_subscribe_on_session_update(SessionUpdateCallback callback) = 0;
    /// As the backend last pushed it, in every state.
    virtual quill_presence_matchmake_session_status matchmake_session_get_status() const = 0;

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

class PresenceService final : public ServiceClient, public PresenceInterface, private PushReceiver
{
public:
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
    // Those of the party operations.
    ErrorCode CheckPartyMember() const { return party->IsMember() ? SUCCESS : SDK_NOT_A_MEMBER; }
    ErrorCode CheckPartyOwner() const { return party->CheckOwner(); }
    /// The owner, or anyone when the party lets everyone invite.
    ErrorCode CheckInviteRight() const;
    ErrorCode CheckPartyNotFull() const;
    // Those of the changes of the game session.
    ErrorCode CheckMatchmakeGame() const { return matchmake->CheckMatchmakeGameState(); }
    ErrorCode CheckMatchmakeOwner() const { return matchmake->CheckMatchmakeSessionOwner(); }

    /// The operation's result after the checks, which are members of this component, such as
    /// &PresenceService::CheckPresenceConnected: success, or the first refusal, logged under `tag`.
    template <class... Checks>
    Error Checked(const char* tag, Checks... checks) const
    {
        return CheckAll(tag, [this, checks] { return std::invoke(checks, *this); }...);
    }
    /// The code of the first check that fails, unlogged.
    template <class... Checks>
    ErrorCode FirstFailed(Checks... checks) const
    {
        return FirstFailure([this, checks] { return std::invoke(checks, *this); }...);
    }

    /// The one sender of the party and matchmaking requests: it puts the session's user context into the request and
    /// sends it, or traces it and refuses with SDK_NO_SERVICE_ENDPOINT while there is no channel, when no routine
    /// will run. A failure reaches the session, which by default disconnects presence only for a fatal one. `tag`, if
    /// given, receives the call's tag.
    template <class Request, class Response>
    Error SendRequest(Method<Request, Response> method, std::type_identity_t<Request> request,
                      std::type_identity_t<CallRoutines<Response>> routines, CallTag* tag = nullptr,
                      CallOptions options = {.force = false})
    {
        *request.mutable_context() = GetUserContext();
        const auto sent = CallOnChannel(method, request, std::move(routines), options);
        if (!sent)
            return {SDK_NO_SERVICE_ENDPOINT, NO_CHANNEL_TEXT};
        if (tag)
            *tag = *sent;
        return {};
    }

    /// The signed-in user's id.
    const std::string& GetLocalUserId() const { return GetUserId(); }

    Error party_create(const PartyCreateParamsInfo& params, ErrorCallback done) override;
    Error party_disband(ErrorCallback done) override;
    Error party_invite_send(const std::string& user_id, ErrorCallback done, InviteConfirmation confirmed) override;
    Error party_invite_revoke(const std::string& user_id, ErrorCallback done, InviteConfirmation confirmed) override;
    Error party_invite_accept(const std::string& user_id, ErrorCallback done, InviteConfirmation confirmed) override;
    Error party_invite_reject(const std::string& user_id, ErrorCallback done, InviteConfirmation confirmed) override;
    Error party_remove_member(const std::string& user_id, ErrorCallback done) override;
    Error party_set_owner(const std::string& user_id, ErrorCallback done) override;
    Error party_set_settings(const PartySettingsInfo& settings, ErrorCallback done) override;
    Error party_set_data(const std::string& data) override;
    Error party_set_member_data(const std::string& data) override;
    Error party_generate_join_code(ErrorCallback done) override;
    Error party_revert_join_code(ErrorCallback done) override;
    Error party_use_join_code(const std::string& join_code, ErrorCallback done) override;
    Error party_leave(ErrorCallback done) override;
    Error party_join(const std::string& user_id, ErrorCallback done) override;
    quill_presence_squad_status party_get_status() const override { return party->GetStatus(); }
    Vector<std::string> party_get_invited_users() const override { return party->invites.GetInvitedUsers(); }
    Vector<std::string> party_get_received_invites() const override { return party->invites.GetReceivedInvites(); }
    void party_subscribe_on_get_invite(UserSubscription callback) override;
    void party_subscribe_on_get_revoke(UserSubscription callback) override;
    void party_subscribe_on_invite_accept_confirmed(UserSubscription callback) override;
    void party_subscribe_on_invite_reject_confirmed(UserSubscription callback) override;
    void party_subscribe_on_get_invite_answer(
        std::function<void(const std::string& user_id, SQUAD_INVITE_ANSWER answer)> callback) override;
    void
    party_subscribe_on_party_update(std::function<void(const quill_presence_squad_status& status)> callback) override;

    Error matchmake_session_create(const MatchmakeCreateOptionsInfo& options, ErrorCallback done) override;
    Error matchmake_session_join(const std::string& session_id, ErrorCallback done) override;
    uint32_t matchmake_session_leave(CodeCallback done) override;
    Error matchmake_session_remove_members(const Vector<std::string>& user_ids, ErrorCallback done) override;
    Error matchmake_session_set_data(const std::string& data) override;
    Error matchmake_session_set_member_data(const std::string& data) override;
    Error matchmake_session_set_owner(const std::string& user_id, ErrorCallback done) override;
    Error matchmake_session_set_settings(const SessionSettingsInfo& settings, ErrorCallback done) override;
    Error matchmake_session_set_variants(const Vector<GameVariantInfo>& variants) override;
    uint32_t matchmake_start(const MatchmakeSearchOptionsInfo& options, CodeCallback done) override;
    uint32_t matchmake_stop(CodeCallback done) override;
    void matchmake_subscribe_on_session_update(SessionUpdateCallback callback) override;
    quill_presence_matchmake_session_status matchmake_session_get_status() const override
    {
        return matchmake->GetStatus();
    }

    Error get_users_presence_status(const Vector<std::string>& user_ids, UsersPresenceCallback callback) override;
    CachedPresenceLookup retrieve_cached_user_presence_data(const std::string& user_id) override;
    void subscribe_user_presence_data_update(UserPresenceUpdateCallback callback) override;

    void connect(StateCallback stateCallback, const std::string& staticProperty) override;
    void disconnect() override;

    /// The senders of the party's two requesters; their checks fail quietly.
    void party_set_data_request(const Requester<std::string>& requester);
    void party_set_member_data_request(const Requester<std::string>& requester);

    /// An update of push type 1, in any state: its invite events, then its long operation's result.
    void OnPresenceUserUpdate(const Velda::Api::Push::Presence::PresenceUserUpdate& update);

    /// The senders of the matchmaking record's three requesters; their checks fail quietly.
    void matchmake_session_set_data_request(const Requester<std::string>& requester);
    void matchmake_session_set_member_data_request(const Requester<std::string>& requester);
    void matchmake_session_set_variants_request(const Requester<Vector<GameVariantInfo>>& requester);

private:
    void OnPushConnectFailed(uint32_t code) override { connection.OnPushConnectFailed(code); }
    void OnPushReconnected() override { connection.OnPushReconnected(); }

    bool SendConnect();
    void SendDisconnect();
    /// After the connection has been reset: the parts forget what the backend told them.
    void OnReset();

    /// Sends an invite request. The invite store has changed already, and `undo` takes that change back when the
    /// request cannot be sent or fails.
    template <class Method, class Request>
    Error SendInvite(Method method, Request request, const std::string& key, const ResultPair& result,
                     InviteConfirmation confirmed, const std::function<void()>& undo);
    /// Sends a create or a join, whose answer names the long operation whose pushed result ends it and reaches `done`.
    template <class Request, class Response>
    Error SendLongOperation(Method<Request, Response> method, Request request, ErrorCallback done);
    /// Sends a start, stop or leave, whose tag the record keeps for its busy test. A failure gives `done` its code.
    template <class Request, class Response>
    uint32_t SendMatchmakeTagged(Method<Request, Response> method, Request request,
                                 std::function<void(const Response&)> answer, const CodeCallback& done);

    ClientPushComponent& push;
    std::string staticProperty;
    Owned<PartyPushBehavior> party;
    Owned<MatchmakePushBehavior> matchmake;
    PushConnection connection;
    Owned<PresenceUserCache> userCache;
};

} // namespace Quill
