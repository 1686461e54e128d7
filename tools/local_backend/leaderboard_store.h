// The boards, which the leaderboards and the tournaments share. A board exists as soon as it is named, and holds each
// player's entry, the highest first.

#pragma once

#include "Leaderboards/LeaderboardsContracts.pb.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace LocalBackend {

class LeaderboardStore
{
public:
    using LeaderboardEntry = Velda::Api::Leaderboards::LeaderboardEntry;
    /// In the order of position. Of equal values the older one is ahead.
    using Board = std::vector<LeaderboardEntry>;

    /// Refuses an id that is not valid with LEADERBOARD_WRONG_LEADERBOARD_ID.
    Board& Find(const std::string& id);

    /// The board's size, the entries that are wanted and the caller's own.
    Velda::Api::Leaderboards::LeaderboardData Read(const std::string& id, const std::string& caller,
                                                   const std::function<bool(const LeaderboardEntry&)>& is_wanted);

    /// Replaces the player's entry with one of the new value, and counts the writes.
    static void Write(Board& board, const std::string& user_id, const Velda::Api::Leaderboards::UpdateEntry& update);

private:
    std::map<std::string, Board> _boards;
};

} // namespace LocalBackend
