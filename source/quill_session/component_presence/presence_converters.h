// Between the presence contracts and the library's own records of parties, shared by the party and the matchmaking
// records: the records of members and settings, the texts that may be null, and the application of a pushed member
// list.

#pragma once

#include "Nullable/Nullable.pb.h"
#include "Presence/PartyStatus.pb.h"
#include "quill_os/quill_log.h"
#include "quill_os/quill_memory.h"

#include <google/protobuf/repeated_field.h>
#include <google/protobuf/repeated_ptr_field.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace Quill {

using Velda::Api::Nullable::NullableString;
using Velda::Api::Presence::PartyCreateParams;
using Velda::Api::Presence::PartyMember;
using Velda::Api::Presence::PartySettings;

struct PartyMemberInfo
{
    std::string user_id;
    std::string data;
    std::string static_data;
    bool is_owner = false;
    /// The member is the signed-in user.
    bool is_local = false;
    int32_t sort_index = 0;
};

struct PartySettingsInfo
{
    int32_t party_max_count = 0;
    /// A PartyInviteDelegation.
    uint32_t invite_delegation = 0;
    /// A PartyJoinDelegation.
    uint32_t join_delegation = 0;
    Vector<std::string> allowed_user_ids;
    bool joinable = false;
    bool disband_on_owner_leave = false;
};

/// What a party is created with.
struct PartyCreateParamsInfo
{
    PartySettingsInfo settings;
    std::string data;
    /// That of the member who creates it.
    std::string member_data;
};

/// The member is local when its id is the signed-in user's, byte for byte. Its state is not carried.
PartyMemberInfo ToPartyMemberInfo(const PartyMember& member, const std::string& local_user_id);
PartySettingsInfo ToPartySettingsInfo(const PartySettings& settings);
PartySettings ToProtoPartySettings(const PartySettingsInfo& settings);
PartyCreateParams ToProtoPartyCreateParams(const PartyCreateParamsInfo& params);

Vector<std::string> ToStringVector(const google::protobuf::RepeatedPtrField<std::string>& texts);
void ToProtoStringList(const Vector<std::string>& texts, google::protobuf::RepeatedPtrField<std::string>& field);

/// The text of a value that the backend may send as null: null, or no value at all, is the empty text.
inline std::string FromNullable(const NullableString& value)
{
    return value.kind_case() == NullableString::kData ? value.data() : std::string();
}

/// The error lines of a pushed member list; each takes the member's id.
struct MemberListLines
{
    const char* add_present;
    const char* remove_absent;
    const char* update_absent;
};

/// Applies a pushed member list to `members`, in list order, by the members' user ids. ADD and UPDATE store the whole
/// member, REMOVE drops it; one that does not fit is logged and applied as far as it goes. `kind` gives an entry's
/// update type, whose values ADD 1, REMOVE 2 and UPDATE 3 party and session share, and `member` its member.
template <class Member, class Updates, class Kind, class MemberOf>
void ApplyMemberList(std::map<std::string, Member>& members, const Updates& updates, Kind kind, MemberOf member,
                     const MemberListLines& lines)
{
    constexpr int ADD = 1;
    constexpr int REMOVE = 2;
    constexpr int UPDATE = 3;

    for (const auto& update : updates)
    {
        const Member& changed = std::invoke(member, update);
        const std::string& id = changed.user_id();
        switch (static_cast<int>(std::invoke(kind, update)))
        {
        case ADD:
            if (members.contains(id))
                q3l_log(lines.add_present, id.c_str());
            members.insert_or_assign(id, changed);
            break;
        case REMOVE:
            if (members.erase(id) == 0)
                q3l_log(lines.remove_absent, id.c_str());
            break;
        case UPDATE:
            if (!members.contains(id))
                q3l_log(lines.update_absent, id.c_str());
            members.insert_or_assign(id, changed);
            break;
        default:
            break;
        }
    }
}

} // namespace Quill
