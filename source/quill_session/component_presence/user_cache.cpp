// The cache of other users' presence, and the presence component's three operations on it.

#include "quill_session/component_presence/user_cache.h"

#include "Presence/PresenceService.stub.h"
#include "quill_os/quill_clock.h"
#include "quill_session/component_presence/presence_converters.h"
#include "quill_session/component_presence/quill_session_component_presence.h"

#include <algorithm>

namespace Quill {

using namespace Velda::Api::Presence;

namespace {

// Keeps a map of users with two time stamps each, one for the last request and one for the last
// answer, and decides from them when a read queues an id. The tick moves queued ids into a query
// of the presence service, whose success handler brings the records back through Apply into the
// map and on to the subscriber. A query made by the game joins the same path at the service, so it
// refreshes the stamps too.
int64_t Age(uint64_t now, uint64_t since)
{
    // When `since` is the later tick, the unsigned difference wraps and the cast makes it a small
    // negative age: 100 - 105 gives -5, which counts as recent.
    return static_cast<int64_t>(now - since);
}

} // namespace

quill_presence_user_presence_data ToUserPresenceRecord(const UserPresenceData& data, const std::string& local_user_id)
{
    quill_presence_user_presence_data record{.user_id = data.user_id(),
                                             .is_online = data.is_online(),
                                             .is_invitable = data.is_invitable(),
                                             .static_data = data.static_data(),
                                             .sessions = {}};
    // Without this test an unset session would read as a default message and add an empty record
    // to the list.
    if (data.has_session())
        record.sessions.push_back(ToGameSessionInfo(data.session(), local_user_id));
    return record;
}

CachedPresenceLookup PresenceUserCache::GetCached(const std::string& user_id)
{
    const uint64_t now = OsGetTickCount();
    if (const auto found = users.find(user_id); found != users.end())
    {
        // With an answer at tick T, a read at T + 15001 queues the id and restamps the request. If
        // no answer follows, the second test holds from T + 35000, and each read queues again
        // until one comes.
        if (Age(now, found->second.last_request_tick) > REQUEST_AGE_MS ||
            Age(now, found->second.last_update_tick) >= UPDATE_AGE_MS)
            QueueRequest(user_id, now);
    }
    else
        QueueRequest(user_id, now);

    // The entry exists on both paths, because QueueRequest inserts a missing user. Such a new
    // entry has an empty user id, which is what has_data tests.
    const quill_presence_user_presence_data& data = users.at(user_id).data;
    return {.has_data = !data.user_id.empty(), .data = data};
}

void PresenceUserCache::QueueRequest(const std::string& user_id, uint64_t now)
{
    // The stamp marks the time of queueing, not of sending, and is renewed even when the id is
    // already pending.
    users[user_id].last_request_tick = now;
    if (std::ranges::find(pending_user_ids, user_id) == pending_user_ids.end())
        pending_user_ids.push_back(user_id);
}

void PresenceUserCache::Tick()
{
    if (pending_user_ids.empty())
        return;
    const uint64_t now = OsGetTickCount();
    // A zero stamp lets the first refresh go at once. After that, an age of 1000 ms still waits
    // and 1001 ms sends.
    if (last_flush_tick != 0 && Age(now, last_flush_tick) <= FLUSH_INTERVAL_MS)
        return;

    last_flush_tick = now;
    // One query takes so many ids; the rest wait for the next refresh. A refused query is not tried again.
    const auto end =
        pending_user_ids.begin() + static_cast<std::ptrdiff_t>(std::min(pending_user_ids.size(), MAX_QUERY_IDS));
    const Vector<std::string> batch(pending_user_ids.begin(), end);
    // The batch leaves the queue before the query is made, so 130 queued ids go out as 63, 63 and
    // 4 over three refreshes.
    pending_user_ids.erase(pending_user_ids.begin(), end);
    owner.get_users_presence_status(batch, nullptr);
}

void PresenceUserCache::Reset()
{
    users.clear();
    pending_user_ids.clear();
    last_flush_tick = 0;
}

void PresenceUserCache::Apply(const UsersPresence& records)
{
    const uint64_t now = OsGetTickCount();
    for (const quill_presence_user_presence_data& record : records)
    {
        CachedUserPresence& entry = users[record.user_id];
        entry.data = record;
        // Renewing the request stamp as well spares a user whom the game has just queried from
        // being queued by the next read.
        entry.last_update_tick = entry.last_request_tick = now;
        // The subscriber may call the library, and subscribe anew.
        updateCallbacks.Call(record);
    }
    Evict();
}

void PresenceUserCache::Evict()
{
    if (users.size() <= MAX_USERS)
        return;

    Vector<std::pair<uint64_t, std::string>> by_age;
    by_age.reserve(users.size());
    for (const auto& [user_id, entry] : users)
        by_age.emplace_back(entry.last_request_tick, user_id);
    const auto surplus = static_cast<std::ptrdiff_t>(users.size() - MAX_USERS);
    // A full sort isn't needed: with 258 users the surplus is 3, and this puts the three lowest
    // stamps in front, equal stamps being ordered by id.
    std::ranges::nth_element(by_age, by_age.begin() + surplus);
    for (auto oldest = by_age.begin(); oldest != by_age.begin() + surplus; ++oldest)
        users.erase(oldest->second);
}

Error PresenceService::get_users_presence_status(const Vector<std::string>& user_ids, UsersPresenceCallback callback)
{
    static constexpr const char* TAG = "QUILL/PRESENCE/USER/get_users_presence_status";
    if (!connection.IsConnected())
        return {SDK_INVALID_STATE, TAG};
    if (user_ids.empty() || user_ids.size() > PresenceUserCache::MAX_QUERY_IDS)
        return {SDK_INVALID_PARAMETER, TAG};

    GetUsersPresenceRequest request;
    ToProtoStringList(user_ids, *request.mutable_users());

    // An answer is stored whatever the state is by then.
    auto on_success = [this, callback](const GetUsersPresenceResponse& response) {
        const UsersPresence records = ToVector(response.data(), [this](const UserPresenceData& data) {
            return ToUserPresenceRecord(data, GetLocalUserId());
        });
        // The cache is filled and the subscriber told before the caller's own callback runs.
        userCache->Apply(records);
        if (callback)
            callback({SUCCESS, ""}, records);
    };
    auto on_failure = [callback](const dsDEFER_ERROR& error) {
        if (callback)
            callback({error.code, "QUILL/PRESENCE/USER/get_users_presence_status/on_error_callback"}, {});
    };
    return SendRequest(PresenceApi::GetUsersPresence, request, {std::move(on_success), std::move(on_failure)});
}

CachedPresenceLookup PresenceService::retrieve_cached_user_presence_data(const std::string& user_id)
{
    return userCache->GetCached(user_id);
}

void PresenceService::subscribe_user_presence_data_update(UserPresenceUpdateCallback callback)
{
    // This replaces the earlier subscriber. An empty function ends the subscription, as the pair
    // then runs its fallback.
    userCache->UpdateCallback().callback = std::move(callback);
}

} // namespace Quill
