// Reads players' ratings with their history, and posts ratings that the game has worked out, for players and for game
// servers. There is no state: each operation is one call.

#pragma once

#include "quill_session/service_client.h"

#include <cstdint>
#include <string>

namespace Quill {

struct quill_ratings_history_entry
{
    int32_t games_count = 0;
    double rating = 0;
    std::string session_id;
    /// Milliseconds since 1970; 0 when the backend has sent no time.
    int64_t time = 0;
    std::string custom_data;
    /// A match result as the backend numbers them, passed on unchecked.
    int32_t result = 0;
};

struct quill_ratings_entry
{
    std::string user_id;
    double rating = 0;
    int32_t games_count = 0;
    /// In the backend's order.
    Vector<quill_ratings_history_entry> history;
};

struct quill_ratings_update_entry
{
    std::string user_id;
    double rating = 0;
    std::string custom_data;
    /// A match result as the backend numbers them, sent unchecked.
    int32_t result = 0;
};

using RatingsCallback = ResultCallback<Vector<quill_ratings_entry>>;
using RatingsUpdateCallback = ErrorCallback;

/// Each operation checks its arguments before the session. Its completion runs if and only if it answers SUCCESS.
class RatingService final : public ServiceClient
{
public:
    explicit RatingService(AuthSessionUser& owner);

    /// With no user id, the player's own rating is read. The history always comes with it.
    ErrorCode GetRatingsUser(const std::string& rating_id, const Texts& user_ids, RatingsCallback done);
    /// The session id is sent as it is, also when it is empty.
    ErrorCode UpdateCustomRatingsUser(const std::string& rating_id, const std::string& session_id,
                                      const Vector<quill_ratings_update_entry>& updates, RatingsUpdateCallback done);
};

/// The same in the game server's name, which must name the players.
class ServerRatingService final : public ServerServiceClient
{
public:
    explicit ServerRatingService(AuthSessionServer& owner);

    ErrorCode GetRatingsServer(const std::string& rating_id, const Texts& user_ids, RatingsCallback done);
    ErrorCode UpdateCustomRatingsServer(const std::string& rating_id, const Vector<quill_ratings_update_entry>& updates,
                                        RatingsUpdateCallback done);
};

} // namespace Quill
