// The party part of presence: the local user's party as the backend last pushed it, the party's subscriptions, its
// invites and the two values that the game sets often. The record changes only through pushed updates; the operations
// that ask the backend for a change are the presence component's.

#pragma once

#include "Push/Presence/Presence.pb.h"
#include "quill_data_types/quill_error.h"
#include "quill_session/component_presence/party_invites.h"
#include "quill_session/component_presence/presence_converters.h"
#include "quill_session/component_presence/quill_session_component_presence_push_behavior.h"

#include <cstdint>
#include <map>
#include <string>

namespace Quill {

class PresenceService;

using Velda::Api::Push::Presence::InviteEvent;
using Velda::Api::Push::Presence::PresencePartyUpdate;

/// The party that the game reads.
struct quill_presence_squad_status
{
    std::string id;
    /// As the backend confirmed it.
    std::string data;
    std::string join_code;
    PartySettingsInfo settings;
    /// By user id, ascending.
    Vector<PartyMemberInfo> members;
};

/// How the invited user answered.
enum SQUAD_INVITE_ANSWER : uint32_t
{
    SQUAD_INVITE_ANSWER_ACCEPTED = 0,
    SQUAD_INVITE_ANSWER_ACCEPT_FAILED = 1,
    SQUAD_INVITE_ANSWER_REJECTED = 2,
};

class PartyPushBehavior
{
public:
    using UserCallback = CallbackPair<void(const std::string& user_id)>;

    explicit PartyPushBehavior(PresenceService& presence);

    /// Each frame while presence is connected: sends the member data, then the party data, when due.
    void Tick();
    /// Forgets the party and every invite.
    void Reset();
    /// Forgets the party. `message`, if any, is logged when there was none to forget.
    void ResetParty(const char* message = nullptr);

    /// An update of push type 2; applied only while presence is connected.
    void OnPartyPush(const PresencePartyUpdate& update);
    /// The invite events of an update of push type 1, in their order, in any state of presence.
    void OnUserInviteEvents(const google::protobuf::RepeatedPtrField<InviteEvent>& events,
                            const std::string& local_user_id);
    /// Hands the user id to the operation that waits under `key`, if any. With `remember`, a key that nobody waits for
    /// yet is kept.
    void CompleteInviteConfirmation(const std::string& key, bool remember, const std::string& user_id);

    bool IsMember() const { return isMember; }
    /// SDK_NOT_AN_OWNER unless the local user is a member and the party's owner.
    ErrorCode CheckOwner() const;
    const PartySettings& GetSettings() const { return settings; }
    std::size_t CountMembers() const { return members.size(); }
    Vector<PartyMemberInfo> GetMembers() const;
    quill_presence_squad_status GetStatus() const;

    UserCallback onGetInvite;
    UserCallback onGetRevoke;
    UserCallback onInviteAcceptConfirmed;
    UserCallback onInviteRejectConfirmed;
    CallbackPair<void(const std::string& user_id, SQUAD_INVITE_ANSWER answer)> onGetInviteAnswer;
    CallbackPair<void(const quill_presence_squad_status& status)> onPartyUpdate;

    /// Invite operations that wait for their confirmation, by their keys.
    CorrelationRegistry<std::string> inviteRegistry{"QUILL/PRESENCE/PARTY_INVITE"};
    InviteStore invites;

    Requester<std::string> memberDataRequester;
    /// Its confirmed value is the party data that the game sees.
    Requester<std::string> dataRequester;

private:
    void ApplyPartyUpdate(const PresencePartyUpdate& update);

    PresenceService& owner;
    bool isMember = false;
    std::string partyId;
    PartySettings settings;
    std::map<std::string, PartyMember> members;
    std::string joinCode;
};

} // namespace Quill
