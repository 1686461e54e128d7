// The exports of velda5/ratings.h.

#include "velda5/ratings.h"

#include "exports/callbacks.h"
#include "exports/guard.h"
#include "quill_session/component_ratings/quill_session_component_ratings.h"
#include "quill_session/quill_auth_session_client.h"
#include "quill_session/quill_auth_session_server.h"

using namespace Quill;
using namespace vldv::converter;

namespace {

// Carries rating queries and updates from the game to a session, and the results back. Both exist
// twice: for a client, found by its handle, and for the one server in the registry. The lists of
// users and updates are converted to C++ first, and the call returns a code while the outcome goes
// to a callback wrapped by MakeThunk. Rating entries own a nested history, so they are filled and
// released in two levels, and the game gives them back through the release export at the end.
quill_ratings_update_entry ToCppRatingsUpdateEntry(const velda5_ratings_update_entry& entry)
{
    // The values are matched by position, so their order has to follow that of
    // quill_ratings_update_entry: user, rating, custom data, result.
    return {ToCppString(entry.user_id), entry.rating, ToCppString(entry.custom_data), entry.result};
}

// Fills one element of an entry's history. The two texts are allocations of their own, and the
// numbers are plain copies.
void FromCppRatingsHistoryEntry(velda5_ratings_history_entry& record, const quill_ratings_history_entry& entry)
{
    record.games_count = entry.games_count;
    record.rating = entry.rating;
    FromCpp(&record.session_id, entry.session_id);
    record.time = entry.time;
    FromCpp(&record.custom_data, entry.custom_data);
    record.result = entry.result;
}

// Only the two texts need freeing. The element itself is part of the history array, which
// ReleaseRatingsEntry gives up.
void ReleaseRatingsHistoryEntry(velda5_ratings_history_entry& record)
{
    FreeCString(&record.session_id);
    FreeCString(&record.custom_data);
}

void FromCppRatingsEntry(velda5_ratings_entry& record, const quill_ratings_entry& entry)
{
    FromCpp(&record.user_id, entry.user_id);
    record.rating = entry.rating;
    record.games_count = entry.games_count;
    // Each history element goes through FromCppRatingsHistoryEntry, so an entry with 3 past games
    // holds one array of 3 elements and 6 texts.
    FromCppArray({&record.history, &record.history_count}, entry.history, FromCppRatingsHistoryEntry);
}

void ReleaseRatingsEntry(velda5_ratings_entry& record)
{
    // Uses the history_count stored when the entry was filled. A game that changes it before the
    // release would have the wrong number of elements walked.
    ReleaseArray(record.history, record.history_count, ReleaseRatingsHistoryEntry);
    FreeCString(&record.user_id);
}

// Shared by the client's and the server's update, so both read the game's entries in the same way.
Vector<quill_ratings_update_entry> ToCppRatingsUpdate(const velda5_ratings_update_entry* entries, uint64_t count)
{
    return ToCppArray(entries, count, ToCppRatingsUpdateEntry);
}

} // namespace

uint32_t velda5_ratings_get(velda5_session* client, const char* rating_id, const char* const* user_ids, uint64_t count,
                            velda5_ratings_get_callback callback)
{
    return GuardSession(Client{client}, [&](AuthSessionClient& session) {
        // The filling and the releasing function go in together and have to stay a matching pair.
        return session.GetRatings().GetRatingsUser(
            ToCppString(rating_id), ToCppArray(user_ids, count, ToCppString),
            MakeThunk(client, callback, FromCppRatingsEntry, ReleaseRatingsEntry));
    });
}

uint32_t velda5_ratings_update(velda5_session* client, const char* rating_id, const char* session_id,
                               const velda5_ratings_update_entry* entries, uint64_t count,
                               velda5_ratings_update_callback callback)
{
    return GuardSession(Client{client}, [&](AuthSessionClient& session) {
        // A client's update names the session it belongs to, which the server's update below does
        // not take. No entries come back, so the thunk needs no converter.
        return session.GetRatings().UpdateCustomRatingsUser(ToCppString(rating_id), ToCppString(session_id),
                                                            ToCppRatingsUpdate(entries, count),
                                                            MakeThunk(client, callback));
    });
}

uint32_t velda5_server_ratings_get(const char* rating_id, const char* const* user_ids, uint64_t count,
                                   velda5_server_ratings_get_callback callback)
{
    // A pointer to the registry's member does the finding here, since the server has no handle.
    return GuardSession(&ApiRegistry::server, [&](AuthSessionServer& session) {
        return session.GetRatings().GetRatingsServer(ToCppString(rating_id), ToCppArray(user_ids, count, ToCppString),
                                                     MakeThunk(callback, FromCppRatingsEntry, ReleaseRatingsEntry));
    });
}

uint32_t velda5_server_ratings_update(const char* rating_id, const velda5_ratings_update_entry* entries, uint64_t count,
                                      velda5_server_ratings_update_callback callback)
{
    return GuardSession(&ApiRegistry::server, [&](AuthSessionServer& session) {
        return session.GetRatings().UpdateCustomRatingsServer(ToCppString(rating_id),
                                                              ToCppRatingsUpdate(entries, count), MakeThunk(callback));
    });
}

void velda5_ratings_release_ratings_entry(velda5_ratings_entry** entries, uint64_t count)
{
    // The length of the array is not stored with it, so count has to be the number of entries that
    // came with the pointer.
    Guard([records = TakeAt(entries), count] { ReleaseArray(records, count, ReleaseRatingsEntry); });
}
