// Reads and writes leaderboards, for players and for game servers. There is no state: each operation is one call.

#pragma once

#include "quill_session/service_client.h"

#include <cstdint>
#include <string>

namespace Velda::Api::Leaderboards {
class LeaderboardEntry;
}

namespace Quill {

struct quill_leaderboards_request
{
    std::string leaderboard_id;
    int32_t start_position = 0;
    int32_t results_count = 0;
};

struct quill_leaderboards_entry
{
    std::string user_id;
    double rating = 0;
    std::string custom_data;
    /// Milliseconds since 1970; 0 when the backend has sent no time.
    int64_t last_updated = 0;
    int32_t position = 0;
    int32_t count = 0;
};

struct quill_leaderboards_board
{
    std::string leaderboard_id;
    int32_t total_count = 0;
    Vector<quill_leaderboards_entry> entries;
    quill_leaderboards_entry self_data;
};

struct quill_leaderboards_update_entry
{
    std::string user_id;
    double value = 0;
    std::string custom_data;
};

struct quill_leaderboards_update
{
    std::string leaderboard_id;
    Vector<quill_leaderboards_update_entry> entries;
};

/// Also the form of the entries that a tournament carries.
quill_leaderboards_entry ToLeaderboardsEntry(const Velda::Api::Leaderboards::LeaderboardEntry& entry);

using LeaderboardsCallback = ResultCallback<Vector<quill_leaderboards_board>>;
using LeaderboardsUpdateCallback = ErrorCallback;

/// The completion of an operation runs if and only if the operation answers SUCCESS.
class LeaderboardsService final : public ServiceClient
{
public:
    explicit LeaderboardsService(AuthSessionUser& owner);

    /// Requests without a board's id are passed over.
    ErrorCode GetLeaderboards(const Vector<quill_leaderboards_request>& requests, LeaderboardsCallback done);
    /// Empty user ids are passed over. A success has exactly one board.
    ErrorCode GetLeaderboardFiltered(const std::string& board_id, const Texts& user_ids, LeaderboardsCallback done);
    ErrorCode UpdateLeaderboardUser(const quill_leaderboards_update& update, LeaderboardsUpdateCallback done);
};

/// Writes entries in the game server's name. The completion runs if and only if the operation answers SUCCESS.
class ServerLeaderboardsService final : public ServerServiceClient
{
public:
    explicit ServerLeaderboardsService(AuthSessionServer& owner);

    ErrorCode UpdateLeaderboardServer(const quill_leaderboards_update& update, LeaderboardsUpdateCallback done);
};

} // namespace Quill
