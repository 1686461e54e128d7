// The library's records of a game session, as the presence component hands them out: in the player's own matchmaking
// status and in each other user's presence. Plain values, copied in and out.

#pragma once

#include "Presence/MatchmakeStatus.pb.h"
#include "quill_os/quill_memory.h"

#include <cstdint>
#include <string>

namespace Quill {

struct GameVariantInfo
{
    std::string id;
    std::string value;

    friend bool operator==(const GameVariantInfo&, const GameVariantInfo&) = default;
};

struct SessionSettingsInfo
{
    int32_t max_players = 0;
    /// A MatchmakeJIPState.
    uint32_t jip = 0;
    /// A MatchmakeJoinDelegation.
    uint32_t join_delegation = 0;
    Vector<std::string> allowed_user_ids;
};

/// A member's rating is not carried.
struct SessionMemberInfo
{
    std::string user_id;
    std::string data;
    std::string static_data;
    uint8_t is_owner = 0;
    /// The member is the signed-in user.
    uint8_t is_local = 0;
    int32_t sorting_index = 0;
    std::string group_id;
    int32_t team_id = 0;
};

struct GameSessionInfo
{
    std::string id;
    std::string data;
    SessionSettingsInfo settings;
    Vector<GameVariantInfo> variants;
    Vector<SessionMemberInfo> members;
};

GameVariantInfo ToGameVariantInfo(const Velda::Api::Presence::GameVariant& variant);
SessionSettingsInfo ToSessionSettingsInfo(const Velda::Api::Presence::MatchmakeSessionSettings& settings);
/// Local when its user id is `local_user_id`, byte for byte.
SessionMemberInfo ToSessionMemberInfo(const Velda::Api::Presence::SessionMember& member,
                                      const std::string& local_user_id);
/// Unset settings read as zeros and no ids.
GameSessionInfo ToGameSessionInfo(const Velda::Api::Presence::GameSessionData& session,
                                  const std::string& local_user_id);

} // namespace Quill
