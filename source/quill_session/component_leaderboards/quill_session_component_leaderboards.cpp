// The leaderboards' checks, requests and results.

#include "quill_session/component_leaderboards/quill_session_component_leaderboards.h"

#include "Leaderboards/LeaderboardsService.stub.h"
#include "quill_data_types/quill_time.h"

namespace Quill {

using namespace Velda::Api::Leaderboards;

quill_leaderboards_entry ToLeaderboardsEntry(const LeaderboardEntry& entry)
{
    return {.user_id = entry.user_id(),
            .rating = entry.rating(),
            .custom_data = entry.custom_data(),
            .last_updated = ToMs(entry.last_updated()),
            .position = entry.position(),
            .count = entry.count()};
}

namespace {

quill_leaderboards_board ToLeaderboardsBoard(const LeaderboardData& board)
{
    return {.leaderboard_id = board.leaderboard_id(),
            .total_count = board.total_count(),
            .entries = ToVector(board.entries(), ToLeaderboardsEntry),
            .self_data = ToLeaderboardsEntry(board.self_data())};
}

Vector<quill_leaderboards_board> ToBoards(const GetLeaderboardsResponse& response)
{
    return ToVector(response.results(), ToLeaderboardsBoard);
}

Vector<quill_leaderboards_board> ToFilteredBoard(const GetLeaderboardFilteredResponse& response)
{
    return ToVector(std::span(&response.data(), 1), ToLeaderboardsBoard);
}

/// The request of an update, in the name of `context`. Its arguments are checked before the session's `channel` is.
template <class Request, class Context>
ErrorCode MakeUpdate(const quill_leaderboards_update& update, const std::optional<Channel>& channel,
                     const Context& context, Request& request)
{
    // Studios know the second line under the ratings' tag.
    if (const ErrorCode refused = CheckArgumentsThenChannel(
            {{update.leaderboard_id.empty(), "QUILL/LEADERBOARDS,WARNING:trying to update invalid leaderboard id."},
             {update.entries.empty(), "QUILL/RATING,WARNING:no leaderboard entries to update"}},
            channel))
        return refused;

    *request.mutable_context() = context;
    request.set_leaderboard_id(update.leaderboard_id);
    for (const quill_leaderboards_update_entry& written : update.entries)
    {
        UpdateEntry& entry = *request.add_entries();
        entry.set_user_id(written.user_id);
        entry.set_value(written.value);
        entry.set_custom_data(written.custom_data);
    }
    return SUCCESS;
}

} // namespace

LeaderboardsService::LeaderboardsService(AuthSessionUser& owner) : ServiceClient(owner, LeaderboardsApi::SERVICE_NAME)
{}

ErrorCode LeaderboardsService::GetLeaderboards(const Vector<quill_leaderboards_request>& requests,
                                               LeaderboardsCallback done)
{
    const auto channel = GetChannel();
    if (!channel)
        return SDK_NO_SERVICE_ENDPOINT;

    GetLeaderboardsRequest request;
    for (const quill_leaderboards_request& wanted : requests)
    {
        if (wanted.leaderboard_id.empty())
            continue;
        LeaderboardRequest& board = *request.add_requests();
        board.set_leaderboard_id(wanted.leaderboard_id);
        board.set_start_position(wanted.start_position);
        board.set_results_count(wanted.results_count);
    }
    if (request.requests().empty())
        return Refuse("QUILL/LEADERBOARDS,WARNING:no valid leaderboards to request.");
    *request.mutable_context() = GetUserContext();

    Call(*channel, LeaderboardsApi::GetLeaderboards, request, Deliver(std::move(done), ToBoards));
    return SUCCESS;
}

ErrorCode LeaderboardsService::GetLeaderboardFiltered(const std::string& board_id, const Texts& user_ids,
                                                      LeaderboardsCallback done)
{
    const auto channel = GetChannel();
    if (!channel)
        return SDK_NO_SERVICE_ENDPOINT;

    GetLeaderboardFilteredRequest request;
    for (const std::string& user_id : user_ids)
    {
        if (!user_id.empty())
            request.add_user_ids(user_id);
    }
    if (request.user_ids().empty())
        return Refuse("QUILL/LEADERBOARDS,WARNING:no valid filters to request.");
    request.set_leaderboard_id(board_id);
    *request.mutable_context() = GetUserContext();

    Call(*channel, LeaderboardsApi::GetLeaderboardFiltered, request, Deliver(std::move(done), ToFilteredBoard));
    return SUCCESS;
}

ErrorCode LeaderboardsService::UpdateLeaderboardUser(const quill_leaderboards_update& update,
                                                     LeaderboardsUpdateCallback done)
{
    UpdateLeaderboardUserRequest request;
    const auto channel = GetChannel();
    if (const ErrorCode refused = MakeUpdate(update, channel, GetUserContext(), request))
        return refused;
    Call(*channel, LeaderboardsApi::UpdateLeaderboardUser, request, Deliver(std::move(done)));
    return SUCCESS;
}

ServerLeaderboardsService::ServerLeaderboardsService(AuthSessionServer& owner)
    : ServerServiceClient(owner, LeaderboardsApi::SERVICE_NAME)
{}

ErrorCode ServerLeaderboardsService::UpdateLeaderboardServer(const quill_leaderboards_update& update,
                                                             LeaderboardsUpdateCallback done)
{
    UpdateLeaderboardServerRequest request;
    const auto channel = GetChannel();
    if (const ErrorCode refused = MakeUpdate(update, channel, GetServerContext(), request))
        return refused;
    Call(*channel, LeaderboardsApi::UpdateLeaderboardServer, request, Deliver(std::move(done)));
    return SUCCESS;
}

} // namespace Quill
