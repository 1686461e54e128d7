// What the player knows of other users' presence. Reads answer at once from the cache and queue a refresh of what is
// missing or old; the component's tick sends the queued ids together, at most once a second, and every answer of the
// presence service's users query, asked for by the game or by a refresh, is stored and told to the subscriber.

#pragma once

#include "quill_session/component_presence/quill_session_component_presence_push_behavior.h"
#include "quill_session/component_presence/session_records.h"
#include "quill_session/service_client.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace Quill {

class PresenceService;

/// One user's presence.
struct quill_presence_user_presence_data
{
    std::string user_id;
    uint8_t is_online = 0;
    uint8_t is_invitable = 0;
    std::string static_data;
    /// The game session that the user is in: none or one.
    Vector<GameSessionInfo> sessions;
};

using UsersPresence = Vector<quill_presence_user_presence_data>;
using UsersPresenceCallback = ResultCallback<UsersPresence>;
using UserPresenceUpdateCallback = std::function<void(const quill_presence_user_presence_data& data)>;

struct CachedPresenceLookup
{
    /// Whether an answer has stored this user.
    uint8_t has_data = 0;
    quill_presence_user_presence_data data;
};

class PresenceUserCache
{
public:
    /// At most this many ids go in one query.
    static constexpr std::size_t MAX_QUERY_IDS = 63;
    /// After each answer, the cache keeps no more users than this.
    static constexpr std::size_t MAX_USERS = 255;

    explicit PresenceUserCache(PresenceService& presence) : owner(presence) {}

    /// Each frame while presence is connected: sends the queued ids, if the last refresh is more than a second old.
    void Tick();
    /// Forgets every user and the queue. The subscriber stays.
    void Reset();

    /// The subscriber, if any.
    CallbackPair<void(const quill_presence_user_presence_data& data)>& UpdateCallback() { return updateCallbacks; }
    /// Stores each record, in order, and tells the subscriber of each, changed or not.
    void Apply(const UsersPresence& records);
    /// What is stored of the user, queueing a refresh when it is missing or old.
    CachedPresenceLookup GetCached(const std::string& user_id);

private:
    /// A user whose last query is older than this is queued again.
    static constexpr int64_t REQUEST_AGE_MS = 15000;
    /// A user whose last answer is this old is queued again.
    static constexpr int64_t UPDATE_AGE_MS = 35000;
    static constexpr int64_t FLUSH_INTERVAL_MS = 1000;

    struct CachedUserPresence
    {
        /// 0 until an answer stores the user.
        uint64_t last_update_tick = 0;
        uint64_t last_request_tick = 0;
        quill_presence_user_presence_data data;
    };

    void QueueRequest(const std::string& user_id, uint64_t now);
    /// Down to MAX_USERS, the users queried longest ago going first.
    void Evict();

    PresenceService& owner;
    std::unordered_map<std::string, CachedUserPresence> users;
    /// In the order queued, each once.
    Vector<std::string> pending_user_ids;
    /// 0 when none was sent since the start or the last reset.
    uint64_t last_flush_tick = 0;
    CallbackPair<void(const quill_presence_user_presence_data& data)> updateCallbacks;
};

/// Local members of its session are those of `local_user_id`.
quill_presence_user_presence_data ToUserPresenceRecord(const Velda::Api::Presence::UserPresenceData& data,
                                                       const std::string& local_user_id);

} // namespace Quill
