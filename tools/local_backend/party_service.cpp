// Parties and party invites of the presence service. Every change reaches the party's members as a party update
// (push type 2), and every invite event its two players as a user update (push type 1); a player who joins gets the
// whole party. Only players connected to presence may use them. A player whose presence ends or starts again leaves
// its party, since its client has forgotten it with the presence; that client is told nothing.

#include "Errors/ErrorCode.pb.h"
#include "Presence/PresenceService.stub.h"
#include "Push/Presence/Presence.pb.h"
#include "local_backend/services.h"

#include <map>
#include <memory>
#include <string>

namespace LocalBackend {

namespace {

using namespace Velda::Api::Errors;
using namespace Velda::Api::Presence;
using namespace Velda::Api::Push::Presence;
using Velda::Api::Push::PUSH_MESSAGE_TYPE_PRESENCE_PARTY_UPDATE;
using Velda::Api::Push::PUSH_MESSAGE_TYPE_PRESENCE_USER_UPDATE;

// A party exists from Create until its last member goes or it is disbanded, so a stored one has at
// least one member.
struct Party
{
    std::string id;
    PartySettings settings;
    std::string data;
    /// Empty while there is none.
    std::string join_code;
    // Keyed by user id, so walks over the members run in id order and not in the order of joining.
    // One member has is_owner set: Create sets it, SetOwner moves it, and DropMember hands it on
    // when the owner goes.
    std::map<std::string, PartyMember> members;
};

// Keeps the parties and open invites in memory and answers a request by changing them and pushing
// the change; the responses themselves are empty. A player is in one party at most. _party_of and
// the parties' members must change together, because PartyOf and OwnedParty look a player up in
// the first and then use at() on the second, which throws if they disagree.
class Parties
{
public:
    explicit Parties(World& world) : _world(world) {}

    // The caller becomes the owner and sole member. The new id reaches the client through the
    // pushed whole party, since the response carries nothing.
    PartyCreateResponse Create(const PartyCreateRequest& request, const Call& call)
    {
        const std::string caller = Caller(call, request.context());
        if (_party_of.contains(caller))
            throw Refusal(PRESENCE_PARTY_ALREADY_MEMBER, "The player is in a party already.");

        const std::string id = NextId("party-");
        Party& party = _parties[id];
        party.id = id;
        party.settings = request.params().settings();
        party.data = request.params().data();
        PartyMember& owner = party.members[caller];
        owner.set_user_id(caller);
        owner.set_is_owner(true);
        owner.set_data(request.params().member_data());
        // Copied into the member here, so a party keeps the static property that the player had on
        // entering.
        owner.set_static_data(_world.presence.StaticPropertyOf(caller));
        _party_of[caller] = party.id;
        Push(caller, Whole(party, PARTY_ID_CHANGE_REASON_CREATE));
        return {};
    }

    PartyJoinResponse Join(const PartyJoinRequest& request, const Call& call)
    {
        const std::string caller = Caller(call, request.context());
        // The request names a player and not a party; whichever party that player is in now is the
        // one joined. The joinable setting is checked here and not in AddMember, so it governs
        // this way in and not join codes or invites.
        const auto target = _party_of.find(request.user_id_to());
        if (target == _party_of.end())
            throw Refusal(PRESENCE_PARTY_JOIN_NO_PARTY, "That player is in no party.");
        Party& party = _parties.at(target->second);
        if (party.settings.joinable() != PARTY_JOIN_ENABLED)
            throw Refusal(PRESENCE_PARTY_IS_NOT_JOINABLE, "The party may not be joined.");
        AddMember(party, caller);
        return {};
    }

    PartyUseJoinCodeResponse UseJoinCode(const PartyUseJoinCodeRequest& request, const Call& call)
    {
        const std::string caller = Caller(call, request.context());
        // A party without a code holds an empty string, so the test for empty keeps a request with
        // an empty code from matching it. Codes come from NextId and differ from one another, so
        // the first match is the sole one.
        for (auto& [id, party] : _parties)
            if (!party.join_code.empty() && party.join_code == request.join_code())
                return AddMember(party, caller), PartyUseJoinCodeResponse();
        throw Refusal(PRESENCE_PARTY_JOIN_NO_PARTY, "No party has that join code.");
    }

    PartyLeaveResponse Leave(const PartyLeaveRequest& request, const Call& call)
    {
        // Goes through Depart, so an owner who leaves may end the party for everyone, depending on
        // its settings.
        const std::string caller = Caller(call, request.context());
        Depart(PartyOf(caller), caller);
        return {};
    }

    /// The roster's hook: the player's client holds no party any more, and so could neither leave this one nor see it.
    void Forget(const std::string& user_id)
    {
        // The roster runs this hook for players in no party too, and they are passed over. The id
        // is given twice: once as the one who departs and once as the one to leave untold. The
        // remaining members still get their update.
        if (const auto found = _party_of.find(user_id); found != _party_of.end())
            Depart(_parties.at(found->second), user_id, user_id);
    }

    PartyRemoveMembersResponse RemoveMember(const PartyRemoveMembersRequest& request, const Call& call)
    {
        Party& party = OwnedParty(Caller(call, request.context()));
        if (!party.members.contains(request.user_id()))
            throw Refusal(PRESENCE_PARTY_NOT_A_MEMBER, "That player is not in the party.");
        // Goes straight to DropMember and not through Depart, so disband_on_owner_leave plays no
        // part in a removal. The removed player gets the kick as the reason.
        DropMember(party, request.user_id(), PARTY_ID_CHANGE_REASON_KICK);
        return {};
    }

    PartySetOwnerResponse SetOwner(const PartySetOwnerRequest& request, const Call& call)
    {
        const std::string caller = Caller(call, request.context());
        Party& party = OwnedParty(caller);
        // Looked up with find and not with operator[], which would add an unknown player as a
        // member.
        const auto next = party.members.find(request.user_id());
        if (next == party.members.end())
            throw Refusal(PRESENCE_PARTY_NOT_A_MEMBER, "That player is not in the party.");
        // Both changes travel in one update, so members do not see a state with two owners or none
        // between two pushes.
        PresencePartyUpdate update = Own(party);
        // The flag is set by comparing addresses: the old owner's entry differs from the new one's
        // and gets false, the new one gets true. If the owner names itself, both pointers are the
        // same entry, which stays owner and is listed twice.
        for (PartyMember* member : {&party.members.at(caller), &next->second})
        {
            member->set_is_owner(member == &next->second);
            AddMemberUpdate(update, PRESENCE_PARTY_MEMBER_UPDATE_TYPE_UPDATE, *member);
        }
        PushAll(party, update);
        return {};
    }

    PartySetSettingsResponse SetSettings(const PartySetSettingsRequest& request, const Call& call)
    {
        // The settings are replaced as a whole, not merged. A party_max_count below the present
        // number of members removes nobody, since the limit is read when someone is added.
        Party& party = OwnedParty(Caller(call, request.context()));
        party.settings = request.settings();
        PresencePartyUpdate update = Own(party);
        *update.mutable_settings() = party.settings;
        PushAll(party, update);
        return {};
    }

    PartySetDataResponse SetData(const PartySetDataRequest& request, const Call& call)
    {
        Party& party = OwnedParty(Caller(call, request.context()));
        party.data = request.data();
        // Carries the id and the changed part alone. Whole is for a player who has just come in or
        // asks again.
        PresencePartyUpdate update = Own(party);
        update.mutable_data()->set_data(party.data);
        PushAll(party, update);
        return {};
    }

    PartySetMemberDataResponse SetMemberData(const PartySetMemberDataRequest& request, const Call& call)
    {
        const std::string caller = Caller(call, request.context());
        // Any member may change its own data, so this asks for PartyOf and not OwnedParty. The
        // entry changed is the caller's, whatever the request says.
        Party& party = PartyOf(caller);
        PartyMember& member = party.members.at(caller);
        member.set_data(request.member_data());
        PresencePartyUpdate update = Own(party);
        AddMemberUpdate(update, PRESENCE_PARTY_MEMBER_UPDATE_TYPE_UPDATE, member);
        PushAll(party, update);
        return {};
    }

    PartyDisbandResponse Disband(const PartyDisbandRequest& request, const Call& call)
    {
        // Members, the owner among them, each get the disband as the reason and lose their entry
        // in _party_of.
        EndParty(OwnedParty(Caller(call, request.context())));
        return {};
    }

    PartyGenerateJoinCodeResponse GenerateJoinCode(const PartyGenerateJoinCodeRequest& request, const Call& call)
    {
        Party& party = OwnedParty(Caller(call, request.context()));
        // A new code overwrites the last one, which stops working at once, as a party holds one
        // code.
        party.join_code = NextId("code-");
        PresencePartyUpdate update = Own(party);
        update.mutable_join_code()->set_data(party.join_code);
        PushAll(party, update);
        return {};
    }

    PartyClearJoinCodeResponse ClearJoinCode(const PartyClearJoinCodeRequest& request, const Call& call)
    {
        Party& party = OwnedParty(Caller(call, request.context()));
        party.join_code.clear();
        PresencePartyUpdate update = Own(party);
        // An explicit null says that there is no code now, as Whole does for a party without one.
        // Leaving the field out would make this update look like one that does not touch the code.
        update.mutable_join_code()->set_null(google::protobuf::NULL_VALUE);
        PushAll(party, update);
        return {};
    }

    // Invites

    PartyInviteSendResponse InviteSend(const PartyInviteSendRequest& request, const Call& call)
    {
        const std::string caller = Caller(call, request.context());
        Party& party = PartyOf(caller);
        // Unless the settings let everyone invite, the caller must be the owner. The at() finds
        // the caller because PartyOf has just found the party through _party_of.
        if (party.settings.invite_delegation() != PARTY_INVITE_DELEGATION_EVERYONE &&
            !party.members.at(caller).is_owner())
            throw Refusal(PRESENCE_INVITE_DELEGATION_OWNER, "Only the owner may invite.");
        // The pair of sender and receiver counts, not the party: two members may each invite the
        // same player, but one member may not do so twice while the first invite is open.
        if (FindInvite(caller, request.user_id_to()) != _invites.end())
            throw Refusal(PRESENCE_INVITE_ALREADY_SENT, "That player is invited already.");

        const std::string id = NextId("invite-");
        InviteData& invite = _invites[id];
        invite.set_invite_id(id);
        invite.set_party_id(party.id);
        invite.set_user_id_from(caller);
        invite.set_user_id_to(request.user_id_to());
        PushInvite(caller, INVITE_EVENT_TYPE_INVITE_SENT, invite);
        PushInvite(invite.user_id_to(), INVITE_EVENT_TYPE_INVITE_RECEIVED, invite);
        return {};
    }

    PartyInviteRevokeResponse InviteRevoke(const PartyInviteRevokeRequest& request, const Call& call)
    {
        const std::string caller = Caller(call, request.context());
        const auto found = FindInvite(caller, request.user_id_to());
        if (found == _invites.end())
            throw Refusal(PRESENCE_INVITE_NOT_FOUND, "That player is not invited.");
        // A copy, because erase destroys the stored invite and both pushes still need it. The
        // invite is found by its two players, so the sender can revoke it after leaving the party.
        const InviteData invite = found->second;
        _invites.erase(found);
        PushInvite(caller, INVITE_EVENT_TYPE_REVOKE_SENT, invite);
        PushInvite(invite.user_id_to(), INVITE_EVENT_TYPE_REVOKE_RECEIVED, invite);
        return {};
    }

    PartyInviteAcceptResponse InviteAccept(const PartyInviteAcceptRequest& request, const Call& call)
    {
        // The invite is used up before the party is looked for, so it cannot be answered a second
        // time, whatever comes of the joining.
        const InviteData invite = TakeInvite(Caller(call, request.context()), request.invite_data());
        PushInvite(invite.user_id_to(), INVITE_EVENT_TYPE_INVITE_ACCEPTED, invite);
        const auto party = _parties.find(invite.party_id());
        // The party may have ended since the invite was sent, as ending a party leaves its invites
        // in place. The sender is told of the failure before the refusal goes to the caller.
        if (party == _parties.end())
        {
            PushInvite(invite.user_id_from(), INVITE_EVENT_TYPE_ACCEPT_FAIL_RECEIVED, invite);
            throw Refusal(PRESENCE_PARTY_JOIN_NO_PARTY, "The party is gone.");
        }
        // AddMember throws when the party is full or the player is in another one, so the success
        // below is sent to the inviter only once the player is in.
        AddMember(party->second, invite.user_id_to());
        PushInvite(invite.user_id_from(), INVITE_EVENT_TYPE_ACCEPT_SUCCESS_RECEIVED, invite);
        return {};
    }

    PartyInviteRejectResponse InviteReject(const PartyInviteRejectRequest& request, const Call& call)
    {
        const InviteData invite = TakeInvite(Caller(call, request.context()), request.invite_data());
        PushInvite(invite.user_id_to(), INVITE_EVENT_TYPE_INVITE_REJECTED, invite);
        PushInvite(invite.user_id_from(), INVITE_EVENT_TYPE_REJECT_RECEIVED, invite);
        return {};
    }

private:
    // Request handlers start with this. Besides naming the player, it makes sure of the connection
    // that StaticPropertyOf needs, since that throws for a player who is not connected; Create and
    // AddMember rely on it.
    std::string Caller(const Call& call, const UserContext& context) const
    {
        std::string caller = _world.sign_ins.Authenticate(call, context);
        if (!_world.presence.IsConnected(caller))
            throw Refusal(FAILED_PRECONDITION, "The player is not connected to presence.");
        return caller;
    }

    // One counter serves parties, join codes and invites, so numbers are not repeated across them:
    // the first calls might give "party-1", "code-2" and "invite-3".
    std::string NextId(const char* prefix) { return prefix + std::to_string(++_last_id); }

    Party& PartyOf(const std::string& user_id)
    {
        const auto found = _party_of.find(user_id);
        if (found == _party_of.end())
            throw Refusal(PRESENCE_PARTY_NOT_A_MEMBER, "The player is in no party.");
        return _parties.at(found->second);
    }

    Party& OwnedParty(const std::string& user_id)
    {
        Party& party = PartyOf(user_id);
        if (!party.members.at(user_id).is_owner())
            throw Refusal(PRESENCE_PARTY_NOT_AN_OWNER, "The player does not lead the party.");
        return party;
    }

    /// A player who is in the party already gets the whole party again.
    void AddMember(Party& party, const std::string& user_id)
    {
        // The refusals come before the first change, so a failed join leaves both maps as they
        // were.
        if (const auto current = _party_of.find(user_id); current != _party_of.end() && current->second != party.id)
            throw Refusal(PRESENCE_PARTY_ALREADY_MEMBER, "The player is in another party.");
        if (!party.members.contains(user_id))
        {
            // A negative limit means no limit. With a limit of 4, a party of 3 takes one more and
            // a party of 4 refuses; with 0 nobody can join the owner.
            if (party.settings.party_max_count() >= 0 &&
                party.members.size() >= static_cast<std::size_t>(party.settings.party_max_count()))
                throw Refusal(PRESENCE_PARTY_MAX_COUNT_LIMIT, "The party is full.");
            PartyMember& member = party.members[user_id];
            member.set_user_id(user_id);
            member.set_static_data(_world.presence.StaticPropertyOf(user_id));
            _party_of[user_id] = party.id;
            PresencePartyUpdate added = Own(party);
            AddMemberUpdate(added, PRESENCE_PARTY_MEMBER_UPDATE_TYPE_ADD, member);
            // The newcomer is left out here because the push below gives it the whole party,
            // itself included.
            PushAll(party, added, user_id);
        }
        Push(user_id, Whole(party, PARTY_ID_CHANGE_REASON_JOIN));
    }

    /// As a leave: the party ends when its leader goes and it is to end so. `untold` hears nothing of it.
    void Depart(Party& party, const std::string& user_id, const std::string& untold = {})
    {
        // Must be asked before the member is erased, as the answer is in its entry.
        if (party.members.at(user_id).is_owner() && party.settings.disband_on_owner_leave())
            return EndParty(party, untold);
        DropMember(party, user_id, PARTY_ID_CHANGE_REASON_LEAVE, untold);
    }

    /// The next member leads when the owner goes; the last one ends the party.
    void DropMember(Party& party, const std::string& user_id, PartyIdChangeReason reason,
                    const std::string& untold = {})
    {
        // Read before the erase below destroys the entry. For the same reason user_id must not
        // refer to the key inside party.members, since it is used again after that.
        const bool was_owner = party.members.at(user_id).is_owner();
        party.members.erase(user_id);
        _party_of.erase(user_id);
        // Sent to the player directly, because PushAll reaches members and this player is one no
        // more.
        if (user_id != untold)
            Push(user_id, Gone(party, reason));
        if (party.members.empty())
        {
            _parties.erase(party.id);
            return;
        }
        PresencePartyUpdate update = Own(party);
        PartyMember removed;
        removed.set_user_id(user_id);
        AddMemberUpdate(update, PRESENCE_PARTY_MEMBER_UPDATE_TYPE_REMOVE, removed);
        if (was_owner)
        {
            // The first in the order of ids, not the one who has been in longest: when "b" leaves
            // "a" and "c", "a" leads. The removal and the new leader go out in the same update.
            PartyMember& next = party.members.begin()->second;
            next.set_is_owner(true);
            AddMemberUpdate(update, PRESENCE_PARTY_MEMBER_UPDATE_TYPE_UPDATE, next);
        }
        PushAll(party, update);
    }

    void EndParty(Party& party, const std::string& untold = {})
    {
        // Copied so that the key given to erase does not lie in the party that erase destroys.
        const std::string id = party.id;
        for (const auto& [user_id, member] : party.members)
        {
            _party_of.erase(user_id);
            if (user_id != untold)
                Push(user_id, Gone(party, PARTY_ID_CHANGE_REASON_DISBAND));
        }
        _parties.erase(id);
    }

    // Searches by the two players, while the map is keyed by invite id. There is one match at
    // most, since InviteSend refuses a second invite for the same pair.
    std::map<std::string, InviteData>::iterator FindInvite(const std::string& from, const std::string& to)
    {
        for (auto each = _invites.begin(); each != _invites.end(); ++each)
            if (each->second.user_id_from() == from && each->second.user_id_to() == to)
                return each;
        return _invites.end();
    }

    /// The invite, addressed to `caller`, as it was sent.
    InviteData TakeInvite(const std::string& caller, const InviteData& answered)
    {
        // Only the id is taken from the client's answer. The party and players come from the
        // stored invite, so an altered answer cannot lead to a different party. An invite to
        // someone else is refused just like an unknown one.
        const auto found = _invites.find(answered.invite_id());
        if (found == _invites.end() || found->second.user_id_to() != caller)
            throw Refusal(PRESENCE_INVITE_NOT_FOUND, "There is no such invite.");
        InviteData invite = found->second;
        _invites.erase(found);
        return invite;
    }

    // Updates

    /// One about the party that its members are in.
    static PresencePartyUpdate Own(const Party& party)
    {
        PresencePartyUpdate update;
        update.mutable_id()->set_id(party.id);
        return update;
    }

    // States each part of the party, with every member as an addition, so that a client can build
    // it from nothing.
    static PresencePartyUpdate Whole(const Party& party, PartyIdChangeReason reason)
    {
        PresencePartyUpdate update = Own(party);
        update.mutable_id()->set_reason(reason);
        update.mutable_data()->set_data(party.data);
        *update.mutable_settings() = party.settings;
        if (party.join_code.empty())
            update.mutable_join_code()->set_null(google::protobuf::NULL_VALUE);
        else
            update.mutable_join_code()->set_data(party.join_code);
        for (const auto& [user_id, member] : party.members)
            AddMemberUpdate(update, PRESENCE_PARTY_MEMBER_UPDATE_TYPE_ADD, member);
        return update;
    }

    // The id and the reason without data, settings or members, for a player who is out of the
    // party.
    static PresencePartyUpdate Gone(const Party& party, PartyIdChangeReason reason)
    {
        PresencePartyUpdate update = Own(party);
        update.mutable_id()->set_reason(reason);
        return update;
    }

    static void AddMemberUpdate(PresencePartyUpdate& update, PresencePartyMemberUpdateType type,
                                const PartyMember& member)
    {
        PresencePartyMemberUpdate& entry = *update.add_members();
        entry.set_update_type(type);
        *entry.mutable_member() = member;
    }

    void Push(const std::string& user_id, const PresencePartyUpdate& update)
    {
        _world.push.PushUpdate<PresencePartyUpdateVersion>(user_id, PUSH_MESSAGE_TYPE_PRESENCE_PARTY_UPDATE, update);
    }

    void PushAll(const Party& party, const PresencePartyUpdate& update, const std::string& except = {})
    {
        for (const auto& [user_id, member] : party.members)
            if (user_id != except)
                Push(user_id, update);
    }

    void PushInvite(const std::string& user_id, InviteEventType type, const InviteData& invite)
    {
        PresenceUserUpdate update;
        InviteEvent& event = *update.add_invite_events();
        event.set_event_type(type);
        *event.mutable_data() = invite;
        // One counter for all players: sending an invite may give the sender 1 and the receiver 2.
        // The numbers rise for a player but can have gaps.
        event.set_sequence_id(++_last_sequence);
        _world.push.PushUpdate<PresenceUserUpdateVersion>(user_id, PUSH_MESSAGE_TYPE_PRESENCE_USER_UPDATE, update);
    }

    World& _world;
    std::map<std::string, Party> _parties;
    /// The party of each member.
    std::map<std::string, std::string> _party_of;
    std::map<std::string, InviteData> _invites;
    int64_t _last_id = 0;
    int32_t _last_sequence = 0;
};

} // namespace

void AddPartyService(Router& router, World& world)
{
    // The handlers and the hook share ownership, so the parties live as long as one of them does.
    // The world is held by reference and must outlive them.
    const auto parties = std::make_shared<Parties>(world);
    // The roster keeps a single hook, so a later call to OnStartOver would replace this one.
    world.presence.OnStartOver(std::bind_front(&Parties::Forget, parties));
    router.Add(PresenceApi::PartyCreate, std::bind_front(&Parties::Create, parties));
    router.Add(PresenceApi::PartyJoin, std::bind_front(&Parties::Join, parties));
    router.Add(PresenceApi::PartyUseJoinCode, std::bind_front(&Parties::UseJoinCode, parties));
    router.Add(PresenceApi::PartyLeave, std::bind_front(&Parties::Leave, parties));
    router.Add(PresenceApi::PartyRemoveMember, std::bind_front(&Parties::RemoveMember, parties));
    router.Add(PresenceApi::PartySetOwner, std::bind_front(&Parties::SetOwner, parties));
    router.Add(PresenceApi::PartySetSettings, std::bind_front(&Parties::SetSettings, parties));
    router.Add(PresenceApi::PartySetData, std::bind_front(&Parties::SetData, parties));
    router.Add(PresenceApi::PartySetMemberData, std::bind_front(&Parties::SetMemberData, parties));
    router.Add(PresenceApi::PartyDisband, std::bind_front(&Parties::Disband, parties));
    router.Add(PresenceApi::PartyGenerateJoinCode, std::bind_front(&Parties::GenerateJoinCode, parties));
    router.Add(PresenceApi::PartyClearJoinCode, std::bind_front(&Parties::ClearJoinCode, parties));
    router.Add(PresenceApi::PartyInviteSend, std::bind_front(&Parties::InviteSend, parties));
    router.Add(PresenceApi::PartyInviteRevoke, std::bind_front(&Parties::InviteRevoke, parties));
    router.Add(PresenceApi::PartyInviteAccept, std::bind_front(&Parties::InviteAccept, parties));
    router.Add(PresenceApi::PartyInviteReject, std::bind_front(&Parties::InviteReject, parties));
}

} // namespace LocalBackend
