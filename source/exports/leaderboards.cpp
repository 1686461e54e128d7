// The exports of velda5/leaderboards.h.

#include "velda5/leaderboards.h"

#include "exports/callbacks.h"
#include "exports/guard.h"
#include "exports/leaderboard_records.h"
#include "quill_session/quill_auth_session_client.h"
#include "quill_session/quill_auth_session_server.h"

using namespace Quill;
using namespace vldv::converter;

namespace {

quill_leaderboards_request ToCppLeaderboardRequest(const velda5_leaderboard_request& request)
{
    return {ToCppString(request.leaderboard_id), request.start_position, request.results_count};
}

quill_leaderboards_update_entry ToCppLeaderboardUpdateEntry(const velda5_leaderboard_update_entry& entry)
{
    return {ToCppString(entry.user_id), entry.value, ToCppString(entry.custom_data)};
}

void FromCppLeaderboardBoard(velda5_leaderboard_board& record, const quill_leaderboards_board& board)
{
    FromCpp(&record.leaderboard_id, board.leaderboard_id);
    record.total_count = board.total_count;
    FromCppArray({&record.entries, &record.entries_count}, board.entries, FromCppLeaderboardEntry);
    FromCppLeaderboardEntry(record.self_data, board.self_data);
}

void ReleaseLeaderboardBoard(velda5_leaderboard_board& record)
{
    FreeCString(&record.leaderboard_id);
    ReleaseArray(record.entries, record.entries_count, ReleaseLeaderboardEntry);
    ReleaseLeaderboardEntry(record.self_data);
}

quill_leaderboards_update ToCppLeaderboardUpdate(const char* leaderboard_id,
                                                 const velda5_leaderboard_update_entry* entries, uint64_t count)
{
    return {ToCppString(leaderboard_id), ToCppArray(entries, count, ToCppLeaderboardUpdateEntry)};
}

LeaderboardsCallback MakeBoardsThunk(velda5_leaderboards_boards_callback callback)
{
    return MakeThunk(callback, FromCppLeaderboardBoard, ReleaseLeaderboardBoard);
}

} // namespace

uint32_t velda5_leaderboards_get(velda5_session* client, const velda5_leaderboard_request* requests, uint64_t count,
                                 velda5_leaderboards_boards_callback callback)
{
    return GuardSession(Client{client}, [&](AuthSessionClient& session) {
        return session.GetLeaderboards().GetLeaderboards(ToCppArray(requests, count, ToCppLeaderboardRequest),
                                                         MakeBoardsThunk(callback));
    });
}

uint32_t velda5_leaderboards_filtered_get(velda5_session* client, const char* leaderboard_id,
                                          const char* const* user_ids, uint64_t count,
                                          velda5_leaderboards_boards_callback callback)
{
    return GuardSession(Client{client}, [&](AuthSessionClient& session) {
        return session.GetLeaderboards().GetLeaderboardFiltered(
            ToCppString(leaderboard_id), ToCppArray(user_ids, count, ToCppString), MakeBoardsThunk(callback));
    });
}

uint32_t velda5_leaderboards_update(velda5_session* client, const char* leaderboard_id,
                                    const velda5_leaderboard_update_entry* entries, uint64_t count,
                                    velda5_leaderboards_update_callback callback)
{
    return GuardSession(Client{client}, [&](AuthSessionClient& session) {
        return session.GetLeaderboards().UpdateLeaderboardUser(ToCppLeaderboardUpdate(leaderboard_id, entries, count),
                                                               MakeThunk(callback));
    });
}

uint32_t velda5_server_leaderboards_update(const char* leaderboard_id, const velda5_leaderboard_update_entry* entries,
                                           uint64_t count, velda5_leaderboards_update_callback callback)
{
    return GuardSession(&ApiRegistry::server, [&](AuthSessionServer& session) {
        return session.GetLeaderboards().UpdateLeaderboardServer(ToCppLeaderboardUpdate(leaderboard_id, entries, count),
                                                                 MakeThunk(callback));
    });
}

void velda5_leaderboards_release_leaderboard_board(velda5_leaderboard_board** boards, uint64_t count)
{
    Guard([records = TakeAt(boards), count] { ReleaseArray(records, count, ReleaseLeaderboardBoard); });
}
