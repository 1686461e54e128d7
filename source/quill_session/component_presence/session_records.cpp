// From the contract's game sessions to the library's records.

#include "quill_session/component_presence/session_records.h"

#include "quill_session/component_presence/presence_converters.h"

namespace Quill {

using namespace Velda::Api::Presence;

// Turns a game session message into plain records by nesting: ToGameSessionInfo calls the
// settings, variant and member converters and hands the local user's id down to the members. Each
// converter reads only its arguments and returns a new value, so they share no state and need no
// order of calls.
GameVariantInfo ToGameVariantInfo(const GameVariant& variant)
{
    return {variant.id(), variant.value()};
}

SessionSettingsInfo ToSessionSettingsInfo(const MatchmakeSessionSettings& settings)
{
    // The casts keep the enums' numbers and drop their types, without checking a number against
    // the known names.
    return {.max_players = settings.max_players(),
            .jip = static_cast<uint32_t>(settings.jip()),
            .join_delegation = static_cast<uint32_t>(settings.join_delegation()),
            .allowed_user_ids = ToStringVector(settings.allowed_user_ids())};
}

SessionMemberInfo ToSessionMemberInfo(const SessionMember& member, const std::string& local_user_id)
{
    return {.user_id = member.user_id(),
            .data = member.data(),
            .static_data = member.static_data(),
            .is_owner = member.is_owner(),
            .is_local = member.user_id() == local_user_id,
            .sorting_index = member.sorting_index(),
            .group_id = member.group_id(),
            .team_id = member.team_id()};
}

GameSessionInfo ToGameSessionInfo(const GameSessionData& session, const std::string& local_user_id)
{
    return {.id = session.id(),
            .data = session.data(),
            .settings = ToSessionSettingsInfo(session.settings()),
            .variants = ToVector(session.variants(), ToGameVariantInfo),
            .members = ToVector(session.session_members(), [&](const SessionMember& member) {
                // The lambda is there to supply the second argument, so that every member is
                // compared with the same local id.
                return ToSessionMemberInfo(member, local_user_id);
            })};
}

} // namespace Quill
