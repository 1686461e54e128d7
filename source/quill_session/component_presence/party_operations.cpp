// The party operations of presence: each checks its preconditions in a fixed order and then sends one request, or
// stores a value that the party's tick sends. None changes the party record, which follows the backend's pushes.

#include "Presence/PresenceService.stub.h"
#include "quill_session/component_presence/quill_session_component_presence.h"

namespace Quill {

using namespace Velda::Api::Presence;

ErrorCode PresenceService::CheckInviteRight() const
{
    if (party->GetSettings().invite_delegation() == PARTY_INVITE_DELEGATION_EVERYONE)
        return SUCCESS;
    return CheckPartyOwner();
}

ErrorCode PresenceService::CheckPartyNotFull() const
{
    // A negative limit, sign-extended, never refuses.
    const auto limit = static_cast<uint64_t>(static_cast<int64_t>(party->GetSettings().party_max_count()));
    return party->CountMembers() < limit ? SUCCESS : SDK_MAX_COUNT_LIMIT;
}

namespace {

constexpr auto CONNECTED = &PresenceService::CheckPresenceConnected;
constexpr auto MEMBER = &PresenceService::CheckPartyMember;
constexpr auto OWNER = &PresenceService::CheckPartyOwner;
constexpr auto INVITE_RIGHT = &PresenceService::CheckInviteRight;
constexpr auto NOT_FULL = &PresenceService::CheckPartyNotFull;

} // namespace

Error PresenceService::party_create(const PartyCreateParamsInfo& params, ErrorCallback done)
{
    if (Error refused = Checked("QUILL/PRESENCE/PARTY/create", CONNECTED); refused.IsError())
        return refused;
    PartyCreateRequest request;
    *request.mutable_params() = ToProtoPartyCreateParams(params);
    return SendWithResult(*this, PresenceApi::PartyCreate, std::move(request), ResultPair(std::move(done)));
}

Error PresenceService::party_disband(ErrorCallback done)
{
    // No member check: one who is in no party is no owner either.
    if (Error refused = Checked("QUILL/PRESENCE/PARTY/disband", CONNECTED, OWNER); refused.IsError())
        return refused;
    return SendWithResult(*this, PresenceApi::PartyDisband, PartyDisbandRequest(), ResultPair(std::move(done)));
}

Error PresenceService::party_remove_member(const std::string& user_id, ErrorCallback done)
{
    if (Error refused = Checked("QUILL/PRESENCE/PARTY/remove_member", CONNECTED, MEMBER, OWNER); refused.IsError())
        return refused;
    PartyRemoveMembersRequest request;
    request.set_user_id(user_id);
    return SendWithResult(*this, PresenceApi::PartyRemoveMember, std::move(request), ResultPair(std::move(done)));
}

Error PresenceService::party_set_owner(const std::string& user_id, ErrorCallback done)
{
    if (Error refused = Checked("QUILL/PRESENCE/PARTY/set_owner", CONNECTED, MEMBER, OWNER); refused.IsError())
        return refused;
    PartySetOwnerRequest request;
    request.set_user_id(user_id);
    return SendWithResult(*this, PresenceApi::PartySetOwner, std::move(request), ResultPair(std::move(done)));
}

Error PresenceService::party_set_settings(const PartySettingsInfo& settings, ErrorCallback done)
{
    if (Error refused = Checked("QUILL/PRESENCE/PARTY/set_settings", CONNECTED, MEMBER, OWNER); refused.IsError())
        return refused;
    PartySetSettingsRequest request;
    *request.mutable_settings() = ToProtoPartySettings(settings);
    return SendWithResult(*this, PresenceApi::PartySetSettings, std::move(request), ResultPair(std::move(done)));
}

Error PresenceService::party_set_data(const std::string& data)
{
    if (Error refused = Checked("QUILL/PRESENCE/PARTY/set_data", CONNECTED, MEMBER, OWNER); refused.IsError())
        return refused;
    party->dataRequester.SetWanted(data);
    return {};
}

Error PresenceService::party_set_member_data(const std::string& data)
{
    if (Error refused = Checked("QUILL/PRESENCE/PARTY/set_member_data", CONNECTED, MEMBER); refused.IsError())
        return refused;
    party->memberDataRequester.SetWanted(data);
    return {};
}

Error PresenceService::party_generate_join_code(ErrorCallback done)
{
    if (Error refused = Checked("QUILL/PRESENCE/PARTY/generate_join_code", CONNECTED, MEMBER, OWNER); refused.IsError())
        return refused;
    return SendWithResult(*this, PresenceApi::PartyGenerateJoinCode, PartyGenerateJoinCodeRequest(),
                          ResultPair(std::move(done)));
}

Error PresenceService::party_revert_join_code(ErrorCallback done)
{
    if (Error refused = Checked("QUILL/PRESENCE/PARTY/revert_join_code", CONNECTED, MEMBER, OWNER); refused.IsError())
        return refused;
    return SendWithResult(*this, PresenceApi::PartyClearJoinCode, PartyClearJoinCodeRequest(),
                          ResultPair(std::move(done)));
}

Error PresenceService::party_use_join_code(const std::string& join_code, ErrorCallback done)
{
    if (Error refused = Checked("QUILL/PRESENCE/PARTY/use_join_code", CONNECTED); refused.IsError())
        return refused;
    PartyUseJoinCodeRequest request;
    request.set_join_code(join_code);
    return SendWithResult(*this, PresenceApi::PartyUseJoinCode, std::move(request), ResultPair(std::move(done)));
}

Error PresenceService::party_leave(ErrorCallback done)
{
    if (Error refused = Checked("QUILL/PRESENCE/PARTY/leave", CONNECTED, MEMBER); refused.IsError())
        return refused;
    return SendWithResult(*this, PresenceApi::PartyLeave, PartyLeaveRequest(), ResultPair(std::move(done)));
}

Error PresenceService::party_join(const std::string& user_id, ErrorCallback done)
{
    if (Error refused = Checked("QUILL/PRESENCE/PARTY/join", CONNECTED); refused.IsError())
        return refused;
    PartyJoinRequest request;
    request.set_user_id_to(user_id);
    return SendWithResult(*this, PresenceApi::PartyJoin, std::move(request), ResultPair(std::move(done)));
}

void PresenceService::party_set_data_request(const Requester<std::string>& requester)
{
    if (FirstFailed(CONNECTED, MEMBER, OWNER) != SUCCESS)
        return;
    PartySetDataRequest request;
    request.set_data(requester.GetWanted());
    SendWithResult(*this, PresenceApi::PartySetData, std::move(request), ResultPair());
}

void PresenceService::party_set_member_data_request(const Requester<std::string>& requester)
{
    if (FirstFailed(CONNECTED, MEMBER) != SUCCESS)
        return;
    PartySetMemberDataRequest request;
    request.set_member_data(requester.GetWanted());
    SendWithResult(*this, PresenceApi::PartySetMemberData, std::move(request), ResultPair());
}

// Invites

template <class Method, class Request>
Error PresenceService::SendInvite(Method method, Request request, const std::string& key, const ResultPair& result,
                                  InviteConfirmation confirmed, const std::function<void()>& undo)
{
    // Presence lives as long as its session, which outlives every call.
    auto on_answer = [this, key, result, confirmed = std::move(confirmed)](const google::protobuf::Message&) {
        // A confirmation that came first was for nobody; the operation has succeeded all the same.
        party->inviteRegistry.Register(key, CorrelationRegistry<std::string>::Pair(confirmed));
        result.Call(Error{});
    };
    // The failure is logged before the store takes its step back, which may log in turn.
    auto on_failure = MakeOnErrorCallback(ResultPair([undo, result](const Error& error) {
        undo();
        result.Call(error);
    }));
    Error sent = SendRequest(method, std::move(request), {std::move(on_answer), std::move(on_failure)});
    // The store does not keep a change that nothing will confirm or take back.
    if (sent.IsError())
        undo();
    return sent;
}

Error PresenceService::party_invite_send(const std::string& user_id, ErrorCallback done, InviteConfirmation confirmed)
{
    constexpr const char* TAG = "QUILL/PRESENCE/PARTY/invite_send";
    if (Error refused = Checked(TAG, CONNECTED, MEMBER, INVITE_RIGHT, NOT_FULL); refused.IsError())
        return refused;
    if (!party->invites.AddInvitedUser(user_id))
        return Refused(SDK_INVALID_STATE, TAG);
    PartyInviteSendRequest request;
    request.set_user_id_to(user_id);
    return SendInvite(PresenceApi::PartyInviteSend, std::move(request), InviteSendKey(user_id),
                      ResultPair(std::move(done)), std::move(confirmed),
                      [this, user_id] { party->invites.RemoveInvitedUser(user_id); });
}

Error PresenceService::party_invite_revoke(const std::string& user_id, ErrorCallback done, InviteConfirmation confirmed)
{
    constexpr const char* TAG = "QUILL/PRESENCE/PARTY/invite_revoke";
    if (Error refused = Checked(TAG, CONNECTED, MEMBER, INVITE_RIGHT); refused.IsError())
        return refused;
    if (!party->invites.RemoveInvitedUser(user_id))
        return Refused(SDK_INVALID_STATE, TAG);
    PartyInviteRevokeRequest request;
    request.set_user_id_to(user_id);
    return SendInvite(PresenceApi::PartyInviteRevoke, std::move(request), InviteRevokeKey(user_id),
                      ResultPair(std::move(done)), std::move(confirmed),
                      [this, user_id] { party->invites.AddInvitedUser(user_id); });
}

template <class Request>
static Request AnswerOf(const InviteData& invite)
{
    Request request;
    *request.mutable_invite_data() = invite;
    return request;
}

Error PresenceService::party_invite_accept(const std::string& user_id, ErrorCallback done, InviteConfirmation confirmed)
{
    constexpr const char* TAG = "QUILL/PRESENCE/PARTY/invite_accept";
    if (Error refused = Checked(TAG, CONNECTED); refused.IsError())
        return refused;
    const InviteData* invite = party->invites.StartAnswer(user_id);
    if (!invite)
        return Refused(SDK_NOT_FOUND, TAG);
    return SendInvite(PresenceApi::PartyInviteAccept, AnswerOf<PartyInviteAcceptRequest>(*invite),
                      InviteAcceptKey(user_id), ResultPair(std::move(done)), std::move(confirmed),
                      [this, copy = *invite] { party->invites.ResetAnswerState(copy); });
}

Error PresenceService::party_invite_reject(const std::string& user_id, ErrorCallback done, InviteConfirmation confirmed)
{
    constexpr const char* TAG = "QUILL/PRESENCE/PARTY/invite_reject";
    if (Error refused = Checked(TAG, CONNECTED); refused.IsError())
        return refused;
    const InviteData* invite = party->invites.StartAnswer(user_id);
    if (!invite)
        return Refused(SDK_NOT_FOUND, TAG);
    return SendInvite(PresenceApi::PartyInviteReject, AnswerOf<PartyInviteRejectRequest>(*invite),
                      InviteRejectKey(user_id), ResultPair(std::move(done)), std::move(confirmed),
                      [this, copy = *invite] { party->invites.ResetAnswerState(copy); });
}

// Subscriptions

void PresenceService::party_subscribe_on_get_invite(UserSubscription callback)
{
    party->onGetInvite.callback = std::move(callback);
}

void PresenceService::party_subscribe_on_get_revoke(UserSubscription callback)
{
    party->onGetRevoke.callback = std::move(callback);
}

void PresenceService::party_subscribe_on_invite_accept_confirmed(UserSubscription callback)
{
    party->onInviteAcceptConfirmed.callback = std::move(callback);
}

void PresenceService::party_subscribe_on_invite_reject_confirmed(UserSubscription callback)
{
    party->onInviteRejectConfirmed.callback = std::move(callback);
}

void PresenceService::party_subscribe_on_get_invite_answer(
    std::function<void(const std::string& user_id, SQUAD_INVITE_ANSWER answer)> callback)
{
    party->onGetInviteAnswer.callback = std::move(callback);
}

void PresenceService::party_subscribe_on_party_update(
    std::function<void(const quill_presence_squad_status& status)> callback)
{
    party->onPartyUpdate.callback = std::move(callback);
}

} // namespace Quill
