// The party records and their messages.

#include "quill_session/component_presence/presence_converters.h"

namespace Quill {

using Velda::Api::Presence::PARTY_JOIN_DISABLED;
using Velda::Api::Presence::PARTY_JOIN_ENABLED;
using Velda::Api::Presence::PartyInviteDelegation;
using Velda::Api::Presence::PartyJoinDelegation;

// Copies party records field by field between the protobuf messages and the library's own structs,
// in one direction for what the game reads and in the other for what requests carry. The functions
// keep no state and their results own their data, so a result stays valid after its source is
// gone. Nothing is checked for range on the way.
PartyMemberInfo ToPartyMemberInfo(const PartyMember& member, const std::string& local_user_id)
{
    return {.user_id = member.user_id(),
            .data = member.data(),
            .static_data = member.static_data(),
            .is_owner = member.is_owner(),
            .is_local = member.user_id() == local_user_id,
            .sort_index = member.sort_index()};
}

PartySettingsInfo ToPartySettingsInfo(const PartySettings& settings)
{
    // Joinable is true only for PARTY_JOIN_ENABLED. Any other value reads as false, and
    // ToProtoPartySettings would write it back as PARTY_JOIN_DISABLED.
    return {.party_max_count = settings.party_max_count(),
            .invite_delegation = static_cast<uint32_t>(settings.invite_delegation()),
            .join_delegation = static_cast<uint32_t>(settings.join_delegation()),
            .allowed_user_ids = ToStringVector(settings.allowed_user_ids()),
            .joinable = settings.joinable() == PARTY_JOIN_ENABLED,
            .disband_on_owner_leave = settings.disband_on_owner_leave()};
}

PartySettings ToProtoPartySettings(const PartySettingsInfo& settings)
{
    PartySettings message;
    message.set_party_max_count(settings.party_max_count);
    // Numbers that are no value of the enum travel as they are, as proto3 lets them.
    message.set_invite_delegation(static_cast<PartyInviteDelegation>(settings.invite_delegation));
    message.set_join_delegation(static_cast<PartyJoinDelegation>(settings.join_delegation));
    // The list is appended, which gives an exact copy only because the message is new and its
    // field empty.
    ToProtoStringList(settings.allowed_user_ids, *message.mutable_allowed_user_ids());
    message.set_joinable(settings.joinable ? PARTY_JOIN_ENABLED : PARTY_JOIN_DISABLED);
    message.set_disband_on_owner_leave(settings.disband_on_owner_leave);
    return message;
}

PartyCreateParams ToProtoPartyCreateParams(const PartyCreateParamsInfo& params)
{
    // Taking the mutable settings marks them as present in the message, even when each value in
    // them is a default.
    PartyCreateParams message;
    *message.mutable_settings() = ToProtoPartySettings(params.settings);
    message.set_data(params.data);
    message.set_member_data(params.member_data);
    return message;
}

Vector<std::string> ToStringVector(const google::protobuf::RepeatedPtrField<std::string>& texts)
{
    return {texts.begin(), texts.end()};
}

void ToProtoStringList(const Vector<std::string>& texts, google::protobuf::RepeatedPtrField<std::string>& field)
{
    // Existing entries stay: a field that holds 2 texts and is given 3 ends with 5. Order and
    // duplicates are kept.
    for (const std::string& text : texts)
        field.Add()->assign(text);
}

} // namespace Quill
