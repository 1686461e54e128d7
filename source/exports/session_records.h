// The exported records of a game session, which matchmaking and other users' presence both hand out.

#pragma once

#include "exports/converter.h"
#include "quill_session/component_presence/session_records.h"
#include "velda5/presence.h"

namespace vldv::converter {

inline void FromCppStringPair(velda5_matchmake_variant& record, const Quill::GameVariantInfo& variant)
{
    FromCpp(&record.id, variant.id);
    FromCpp(&record.value, variant.value);
}

inline void FromCppSessionMember(velda5_matchmake_session_member& record, const Quill::SessionMemberInfo& member)
{
    FromCpp(&record.user_id, member.user_id);
    FromCpp(&record.data, member.data);
    FromCpp(&record.static_data, member.static_data);
    record.is_owner = member.is_owner;
    record.is_local = member.is_local;
    record.sorting_index = member.sorting_index;
    FromCpp(&record.group_id, member.group_id);
    record.team_id = member.team_id;
}

inline void ReleaseSessionMember(velda5_matchmake_session_member& record)
{
    for (const char* const* text : {&record.user_id, &record.data, &record.static_data, &record.group_id})
        FreeCString(text);
}

inline void FromCppSessionData(velda5_matchmake_session_data& record, const Quill::GameSessionInfo& session)
{
    FromCpp(&record.id, session.id);
    FromCpp(&record.data, session.data);
    record.max_players = session.settings.max_players;
    record.jip = session.settings.jip;
    record.join_delegation = session.settings.join_delegation;
    FromCppArray({&record.variants, &record.variants_count}, session.variants, FromCppStringPair);
    FromCppArray({&record.members, &record.members_count}, session.members, FromCppSessionMember);
}

/// What the record holds, and not the record.
inline void ReleaseSessionData(velda5_matchmake_session_data& record)
{
    FreeCString(&record.id);
    FreeCString(&record.data);
    ReleaseArray(record.variants, record.variants_count, ReleaseCStringPair<velda5_matchmake_variant>);
    ReleaseArray(record.members, record.members_count, ReleaseSessionMember);
}

} // namespace vldv::converter
