// Matchmaking: who queues for which play list, and the game sessions that players create, join and leave. The
// presence service's matchmake methods change it; others read which session a player is in.

#pragma once

#include "Presence/MatchmakeStatus.pb.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace LocalBackend {

using Velda::Api::Presence::GameSessionData;
using Velda::Api::Presence::MatchmakeState;

struct MatchmakePlayer
{
    MatchmakeState state = Velda::Api::Presence::MATCHMAKE_STATE_NONE;
    /// While queued.
    std::string play_list_id;
    /// While in a game.
    std::string session_id;
};

struct MatchmakeSessions
{
    /// The session that the player is in, as its members see it; none outside a game.
    std::optional<GameSessionData> SessionOf(const std::string& user_id) const;

    std::map<std::string, MatchmakePlayer> players;
    /// By id. A session lasts while it has members.
    std::map<std::string, GameSessionData> sessions;
    /// Of the sessions' play lists, which GameSessionData does not carry.
    std::map<std::string, std::string> play_lists;
    uint64_t last_session = 0;
    uint64_t last_operation = 0;
};

} // namespace LocalBackend
