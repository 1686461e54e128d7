// The party record and the application of its pushed updates.

#include "quill_session/component_presence/party_push_behavior.h"

#include "quill_session/component_presence/quill_session_component_presence.h"

namespace Quill {

using namespace Velda::Api::Presence;
using Velda::Api::Push::Presence::PresencePartyMemberUpdate;

namespace {

// Keeps the client's record of the party by applying pushed updates, and hands the game a copy of
// it after each one. A push first passes the connection check, then its reason starts or ends
// membership, and its content is applied only while the user is a member. Both requesters are part
// of that record: Tick sends their values and an applied push confirms them. Rights and the local
// flag come from looking up the signed-in user's id among the members.
constexpr MemberListLines PARTY_MEMBER_LINES{
    "QUILL/PRESENCE/PARTY,ERROR: on member add, member with id '%s' already in squad!",
    // The doubled word is what studios search their logs for.
    "QUILL/PRESENCE/PARTY,ERROR: on member remove, member with id '%s' not in in squad!",
    "QUILL/PRESENCE/PARTY,ERROR: on member update, member with id '%s' not in in squad!",
};

} // namespace

// The presence component passes itself in while it is still being constructed, so the constructor
// may only store the reference. Both sender lambdas hold it too, so the component has to outlive
// this object.
PartyPushBehavior::PartyPushBehavior(PresenceService& presence)
    : memberDataRequester([&presence](Requester<std::string>& r) { presence.party_set_member_data_request(r); }),
      dataRequester([&presence](Requester<std::string>& r) { presence.party_set_data_request(r); }),
      owner(presence)
{
    ResetParty();
}

void PartyPushBehavior::Tick()
{
    memberDataRequester.SendIfDue();
    dataRequester.SendIfDue();
}

void PartyPushBehavior::Reset()
{
    ResetParty();
    // Invites are cleared here and not in ResetParty, so leaving or changing a party keeps them.
    invites.Clear();
}

void PartyPushBehavior::ResetParty(const char* message)
{
    // Has to be tested before the flag is cleared below, or each reset with a message would log
    // it.
    if (!isMember && message)
        q3l_log("QUILL/PRESENCE/PARTY,ERROR: %s", message);
    partyId.clear();
    settings.Clear();
    memberDataRequester.Clear();
    dataRequester.Clear();
    joinCode.clear();
    members.clear();
    isMember = false;
}

void PartyPushBehavior::OnPartyPush(const PresencePartyUpdate& update)
{
    if (owner.CheckPresenceConnected() != SUCCESS)
        return;

    switch (update.id().reason())
    {
    case PARTY_ID_CHANGE_REASON_CREATE:
    case PARTY_ID_CHANGE_REASON_JOIN:
        if (isMember)
        {
            // Logged here because ResetParty logs its message only when there was no membership.
            // The reset empties the old member list; otherwise former members would stay mixed
            // with those of the new party.
            q3l_log("QUILL/PRESENCE/PARTY,ERROR: %s", update.id().reason() == PARTY_ID_CHANGE_REASON_CREATE
                                                          ? "on squad update, squad create before squad leave!"
                                                          : "on squad update, squad join before squad leave!");
            ResetParty();
        }
        isMember = true;
        break;
    case PARTY_ID_CHANGE_REASON_LEAVE:
        ResetParty("on squad update, squad leave but not a squad member!");
        break;
    case PARTY_ID_CHANGE_REASON_KICK:
        ResetParty("on squad update, squad kick but not a squad member!");
        break;
    case PARTY_ID_CHANGE_REASON_DISBAND:
        ResetParty("on squad update, squad disband but not a squad member!");
        break;
    default:
        break;
    }

    // After a leave, kick or disband the flag is already false, so the rest of that push is
    // ignored and the subscriber gets an empty party.
    if (isMember)
        ApplyPartyUpdate(update);
    onPartyUpdate.Call(GetStatus());
}

void PartyPushBehavior::ApplyPartyUpdate(const PresencePartyUpdate& update)
{
    if (update.has_id())
    {
        // The id is taken over only with a reason. With PARTY_ID_CHANGE_REASON_NONE a differing id
        // is logged, the stored one stays, and the rest of the update still applies.
        if (update.id().reason() != PARTY_ID_CHANGE_REASON_NONE)
            partyId = update.id().id();
        else if (update.id().id() != partyId)
            q3l_log("QUILL/PRESENCE/PARTY,ERROR: probably wrong update received!");
    }

    if (!partyId.empty())
    {
        if (update.has_settings())
            settings = update.settings();
        // Absent data leaves the confirmed value alone, while data sent as null confirms the empty
        // text.
        if (update.has_data())
            dataRequester.Confirm(FromNullable(update.data()));
        if (update.has_join_code())
            joinCode = FromNullable(update.join_code());
    }
    else
    {
        settings.Clear();
        memberDataRequester.Clear();
        dataRequester.Clear();
        joinCode.clear();
    }

    ApplyMemberList(members, update.members(), &PresencePartyMemberUpdate::update_type,
                    &PresencePartyMemberUpdate::member, PARTY_MEMBER_LINES);

    // Runs after the list is applied, so that a change to the local member in this push is what
    // gets confirmed.
    if (const auto local = members.find(owner.GetLocalUserId()); local != members.end())
        memberDataRequester.Confirm(local->second.data());
}

ErrorCode PartyPushBehavior::CheckOwner() const
{
    const auto local = members.find(owner.GetLocalUserId());
    return local != members.end() && local->second.is_owner() ? SUCCESS : SDK_NOT_AN_OWNER;
}

Vector<PartyMemberInfo> PartyPushBehavior::GetMembers() const
{
    return ToVector(members,
                    [this](const auto& entry) { return ToPartyMemberInfo(entry.second, owner.GetLocalUserId()); });
}

quill_presence_squad_status PartyPushBehavior::GetStatus() const
{
    return {.id = partyId,
            .data = dataRequester.GetConfirmed(),
            .join_code = joinCode,
            .settings = ToPartySettingsInfo(settings),
            .members = GetMembers()};
}

} // namespace Quill
