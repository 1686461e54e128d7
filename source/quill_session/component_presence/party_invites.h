// The party invites that the local user received and the users that it invited, and the keys under which the invite
// operations wait for their confirmation by push.

#pragma once

#include "Presence/InviteData.pb.h"
#include "quill_os/quill_memory.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Quill {

using Velda::Api::Presence::InviteData;

std::string InviteSendKey(std::string_view user_id);
std::string InviteRevokeKey(std::string_view user_id);
std::string InviteAcceptKey(std::string_view user_id);
std::string InviteRejectKey(std::string_view user_id);

class InviteStore
{
public:
    /// False, and no change, when the user is invited already.
    bool AddInvitedUser(const std::string& user_id);
    /// False, logged, when the user is not invited.
    bool RemoveInvitedUser(const std::string& user_id);

    /// Keeps the invite, in place of an earlier one from the same user.
    void StoreReceivedInvite(const InviteData& invite);
    /// The open invite from that user, which then awaits the outcome of its answer; null when there is none.
    const InviteData* StartAnswer(const std::string& user_id_from);
    /// Each matches by inviter and invite id, and logs when nothing matches.
    bool ReleaseReceivedInvite(const InviteData& invite);
    bool TakeAnsweredInvite(const InviteData& invite);
    bool ResetAnswerState(const InviteData& invite);

    /// Ascending.
    Vector<std::string> GetInvitedUsers() const;
    /// The inviters of the open invites.
    Vector<std::string> GetReceivedInvites() const;

    void Clear();

private:
    struct ReceivedInvite
    {
        InviteData data;
        /// An accept or reject of it is under way.
        bool answering = false;
    };

    enum class Match
    {
        RELEASE,
        PROCESS,
        RESET,
    };
    bool MatchInvite(const InviteData& invite, Match action);

    std::unordered_map<std::string, ReceivedInvite> received;
    std::set<std::string> invited;
};

} // namespace Quill
