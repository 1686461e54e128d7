// The invite store, and the invite events of the user's pushed updates.

#include "quill_session/component_presence/party_invites.h"

#include "http_client/request_trace.h"
#include "quill_os/quill_log.h"
#include "quill_session/component_presence/party_push_behavior.h"

namespace Quill {

using namespace Velda::Api::Push::Presence;

std::string InviteSendKey(std::string_view user_id)
{
    return std::string("INVITE_SEND:").append(user_id);
}

std::string InviteRevokeKey(std::string_view user_id)
{
    return std::string("INVITE_REVOKE:").append(user_id);
}

std::string InviteAcceptKey(std::string_view user_id)
{
    return std::string("INVITE_ACCEPT:").append(user_id);
}

std::string InviteRejectKey(std::string_view user_id)
{
    return std::string("INVITE_REJECT:").append(user_id);
}

bool InviteStore::AddInvitedUser(const std::string& user_id)
{
    return invited.insert(user_id).second;
}

bool InviteStore::RemoveInvitedUser(const std::string& user_id)
{
    if (invited.erase(user_id) > 0)
        return true;
    q3l_log("QUILL/PRESENCE/PARTY_INVITE,LOGIC_ERROR: Try to remove invite from user (id '%s'), but no such invite",
            user_id.c_str());
    return false;
}

void InviteStore::StoreReceivedInvite(const InviteData& invite)
{
    const auto [entry, added] = received.try_emplace(invite.user_id_from());
    if (!added)
        q3l_log("QUILL/PRESENCE/PARTY_INVITE,LOGIC_ERROR: Receive several invites from the same user, last will be "
                "saved. `invite_id` was '%s', new '%s'",
                entry->second.data.invite_id().c_str(), invite.invite_id().c_str());
    entry->second = {invite, false};
}

const InviteData* InviteStore::StartAnswer(const std::string& user_id_from)
{
    const auto entry = received.find(user_id_from);
    if (entry == received.end() || entry->second.answering)
        return nullptr;
    entry->second.answering = true;
    return &entry->second.data;
}

bool InviteStore::MatchInvite(const InviteData& invite, Match action)
{
    static constexpr const char* MISSING[] = {
        "QUILL/PRESENCE/PARTY_INVITE,LOGIC_ERROR: Try to release invite from user (id '%s'), but no such invite. Full "
        "invite info '%s'",
        "QUILL/PRESENCE/PARTY_INVITE,LOGIC_ERROR: Try to process invite from user (id '%s'), but no such invite. Full "
        "invite info '%s'",
        "QUILL/PRESENCE/PARTY_INVITE,LOGIC_ERROR: Try to reset invite from user (id '%s'), but no such invite. Full "
        "invite info '%s'",
    };
    static constexpr const char* OTHER_ID[] = {
        "QUILL/PRESENCE/PARTY_INVITE,LOGIC_ERROR: Try to release invite from user (id '%s'), but no such invite id. "
        "Full invite info '%s'",
        "QUILL/PRESENCE/PARTY_INVITE,LOGIC_ERROR: Try to process invite from user (id '%s'), but no such invite id. "
        "Full invite info '%s'",
        "QUILL/PRESENCE/PARTY_INVITE,LOGIC_ERROR: Try to reset invite from user (id '%s'), but no such invite id. "
        "Full invite info '%s'",
    };
    const auto index = static_cast<std::size_t>(action);

    const auto entry = received.find(invite.user_id_from());
    const char* failure = entry == received.end()                                ? MISSING[index]
                          : entry->second.data.invite_id() != invite.invite_id() ? OTHER_ID[index]
                                                                                 : nullptr;
    if (failure)
    {
        q3l_log(failure, invite.user_id_from().c_str(), MakeTextForm(invite).c_str());
        return false;
    }
    if (action == Match::RESET)
        entry->second.answering = false;
    else
        received.erase(entry);
    return true;
}

bool InviteStore::ReleaseReceivedInvite(const InviteData& invite)
{
    return MatchInvite(invite, Match::RELEASE);
}

bool InviteStore::TakeAnsweredInvite(const InviteData& invite)
{
    return MatchInvite(invite, Match::PROCESS);
}

bool InviteStore::ResetAnswerState(const InviteData& invite)
{
    return MatchInvite(invite, Match::RESET);
}

Vector<std::string> InviteStore::GetInvitedUsers() const
{
    return {invited.begin(), invited.end()};
}

Vector<std::string> InviteStore::GetReceivedInvites() const
{
    Vector<std::string> inviters;
    for (const auto& [user_id, invite] : received)
        if (!invite.answering)
            inviters.push_back(user_id);
    return inviters;
}

void InviteStore::Clear()
{
    received.clear();
    invited.clear();
}

void PartyPushBehavior::CompleteInviteConfirmation(const std::string& key, bool remember, const std::string& user_id)
{
    if (const auto pair = inviteRegistry.Complete(key, remember, user_id))
        pair->Call(user_id);
}

void PartyPushBehavior::OnUserInviteEvents(const google::protobuf::RepeatedPtrField<InviteEvent>& events,
                                           const std::string& local_user_id)
{
    for (const InviteEvent& event : events)
    {
        const InviteData& data = event.data();
        const auto debug = [&](const char* line) { q3l_log(line, MakeTextForm(event).c_str()); };
        const auto for_local = [&](const std::string& user_id, const char* line) {
            if (user_id != local_user_id)
                debug(line);
            return user_id == local_user_id;
        };
        const auto answer = [&](SQUAD_INVITE_ANSWER value) {
            if (!for_local(data.user_id_from(),
                           "QUILL/PRESENCE/USER_UPDATE,ERROR: Handle invite not from local user! Debug info > %s"))
                return;
            if (!invites.RemoveInvitedUser(data.user_id_to()))
                return debug("QUILL/PRESENCE/USER_UPDATE,ERROR: Remove outgoing invite failed! Debug info > %s");
            onGetInviteAnswer.Call(data.user_id_to(), value);
        };
        constexpr const char* NOT_FOR_LOCAL =
            "QUILL/PRESENCE/USER_UPDATE,ERROR: Handle invite not for local user! Debug info > %s";

        switch (event.event_type())
        {
        case INVITE_EVENT_TYPE_UNKNOWN:
            debug("QUILL/PRESENCE/USER_UPDATE,ERROR: on push user update, unknown type of update! Debug info > %s");
            break;
        case INVITE_EVENT_TYPE_INVITE_SENT:
            CompleteInviteConfirmation(InviteSendKey(data.user_id_to()), false, data.user_id_to());
            break;
        case INVITE_EVENT_TYPE_REVOKE_SENT:
            CompleteInviteConfirmation(InviteRevokeKey(data.user_id_to()), true, data.user_id_to());
            break;
        case INVITE_EVENT_TYPE_INVITE_RECEIVED:
            if (!for_local(data.user_id_to(), NOT_FOR_LOCAL))
                break;
            invites.StoreReceivedInvite(data);
            onGetInvite.Call(data.user_id_from());
            break;
        case INVITE_EVENT_TYPE_REVOKE_RECEIVED:
            if (!for_local(data.user_id_to(), NOT_FOR_LOCAL))
                break;
            if (!invites.ReleaseReceivedInvite(data))
            {
                debug("QUILL/PRESENCE/USER_UPDATE,ERROR: Revoke incoming invite failed! Debug info > %s");
                break;
            }
            onGetRevoke.Call(data.user_id_from());
            break;
        case INVITE_EVENT_TYPE_INVITE_ACCEPTED:
            if (!invites.TakeAnsweredInvite(data))
                debug("QUILL/PRESENCE/USER_UPDATE,ERROR: Accept incoming invite failed! Debug info > %s");
            CompleteInviteConfirmation(InviteAcceptKey(data.user_id_from()), true, data.user_id_from());
            onInviteAcceptConfirmed.Call(data.user_id_from());
            break;
        case INVITE_EVENT_TYPE_INVITE_REJECTED:
            if (!invites.TakeAnsweredInvite(data))
                debug("QUILL/PRESENCE/USER_UPDATE,ERROR: Reject incoming invite failed! Debug info > %s");
            CompleteInviteConfirmation(InviteRejectKey(data.user_id_from()), true, data.user_id_from());
            onInviteRejectConfirmed.Call(data.user_id_from());
            break;
        case INVITE_EVENT_TYPE_ACCEPT_SUCCESS_RECEIVED:
            answer(SQUAD_INVITE_ANSWER_ACCEPTED);
            break;
        case INVITE_EVENT_TYPE_ACCEPT_FAIL_RECEIVED:
            answer(SQUAD_INVITE_ANSWER_ACCEPT_FAILED);
            break;
        case INVITE_EVENT_TYPE_REJECT_RECEIVED:
            answer(SQUAD_INVITE_ANSWER_REJECTED);
            break;
        default:
            break;
        }
    }
}

} // namespace Quill
