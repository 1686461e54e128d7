// Leaderboards, which hold each player's last value.

#include "Errors/ErrorCode.pb.h"
#include "Leaderboards/LeaderboardsService.stub.h"
#include "local_backend/services.h"

#include <google/protobuf/util/time_util.h>

#include <algorithm>
#include <memory>

namespace LocalBackend {

namespace {

using namespace Velda::Api::Errors;
using namespace Velda::Api::Leaderboards;

constexpr int32_t MAX_RESULTS = 256;
constexpr std::size_t MAX_CUSTOM_DATA_SIZE = 1024;

class Leaderboards
{
public:
    Leaderboards(const SignIns& sign_ins, LeaderboardStore& boards) : _sign_ins(sign_ins), _boards(boards) {}

    GetLeaderboardsResponse Get(const GetLeaderboardsRequest& request, const Call& call)
    {
        const std::string caller = _sign_ins.Authenticate(call, request.context());

        GetLeaderboardsResponse response;
        for (const LeaderboardRequest& page : request.requests())
        {
            if (page.results_count() > MAX_RESULTS)
                throw Refusal(LEADERBOARD_RESULTS_COUNT_EXCEEDS_256, "Too many results are asked for.");

            const int32_t first = std::max(page.start_position(), 1);
            *response.add_results() = _boards.Read(page.leaderboard_id(), caller, [&](const LeaderboardEntry& entry) {
                return entry.position() >= first && entry.position() - first < page.results_count();
            });
        }
        return response;
    }

    GetLeaderboardFilteredResponse GetFiltered(const GetLeaderboardFilteredRequest& request, const Call& call)
    {
        const std::string caller = _sign_ins.Authenticate(call, request.context());

        GetLeaderboardFilteredResponse response;
        *response.mutable_data() = _boards.Read(request.leaderboard_id(), caller, [&](const LeaderboardEntry& entry) {
            return std::ranges::count(request.user_ids(), entry.user_id()) > 0;
        });
        return response;
    }

    /// Writes all entries or none. A player's entry without a user id is the player's own.
    UpdateLeaderboardUserResponse Update(const UpdateLeaderboardUserRequest& request, const Call& call)
    {
        const std::string caller = _sign_ins.Authenticate(call, request.context());
        WriteAll(request,
                 [&](const UpdateEntry& update) { return update.user_id().empty() ? caller : update.user_id(); });
        return {};
    }

    /// A server writes for named players only.
    UpdateLeaderboardServerResponse UpdateServer(const UpdateLeaderboardServerRequest& request, const Call& call)
    {
        _sign_ins.Authenticate(call, request.context());
        for (const UpdateEntry& update : request.entries())
        {
            if (update.user_id().empty())
                throw Refusal(INVALID_ARGUMENT, "A server names the player of each entry.");
        }
        WriteAll(request, &UpdateEntry::user_id);
        return {};
    }

private:
    template <class Request, class UserOf>
    void WriteAll(const Request& request, UserOf user_of)
    {
        LeaderboardStore::Board& board = _boards.Find(request.leaderboard_id());
        for (const UpdateEntry& update : request.entries())
        {
            if (update.custom_data().size() > MAX_CUSTOM_DATA_SIZE)
                throw Refusal(LEADERBOARD_CUSTOM_DATA_EXCEEDS_1024, "The custom data is too long.");
        }
        for (const UpdateEntry& update : request.entries())
            LeaderboardStore::Write(board, std::invoke(user_of, update), update);
    }

    const SignIns& _sign_ins;
    LeaderboardStore& _boards;
};

} // namespace

LeaderboardStore::Board& LeaderboardStore::Find(const std::string& id)
{
    if (!IsWellFormedId(id))
        throw Refusal(LEADERBOARD_WRONG_LEADERBOARD_ID, "The leaderboard id is not valid.");
    return _boards[id];
}

LeaderboardData LeaderboardStore::Read(const std::string& id, const std::string& caller,
                                       const std::function<bool(const LeaderboardEntry&)>& is_wanted)
{
    const Board& board = Find(id);

    LeaderboardData data;
    data.set_leaderboard_id(id);
    data.set_total_count(static_cast<int32_t>(board.size()));
    for (const LeaderboardEntry& entry : board)
    {
        if (is_wanted(entry))
            *data.add_entries() = entry;
        if (entry.user_id() == caller)
            *data.mutable_self_data() = entry;
    }
    return data;
}

void LeaderboardStore::Write(Board& board, const std::string& user_id, const UpdateEntry& update)
{
    LeaderboardEntry entry;
    if (const auto old = std::ranges::find(board, user_id, &LeaderboardEntry::user_id); old != board.end())
    {
        entry = std::move(*old);
        board.erase(old);
    }
    entry.set_user_id(user_id);
    entry.set_rating(update.value());
    entry.set_custom_data(update.custom_data());
    entry.set_count(entry.count() + 1);
    *entry.mutable_last_updated() = google::protobuf::util::TimeUtil::MillisecondsToTimestamp(Now());

    const auto is_lower = [&](const LeaderboardEntry& other) { return other.rating() < update.value(); };
    board.insert(std::ranges::find_if(board, is_lower), std::move(entry));
    int32_t position = 0;
    for (LeaderboardEntry& ranked : board)
        ranked.set_position(++position);
}

void AddLeaderboardsService(Router& router, World& world)
{
    const auto service = std::make_shared<Leaderboards>(world.sign_ins, world.leaderboards);
    router.Add(LeaderboardsApi::GetLeaderboards, std::bind_front(&Leaderboards::Get, service));
    router.Add(LeaderboardsApi::GetLeaderboardFiltered, std::bind_front(&Leaderboards::GetFiltered, service));
    router.Add(LeaderboardsApi::UpdateLeaderboardUser, std::bind_front(&Leaderboards::Update, service));
    router.Add(LeaderboardsApi::UpdateLeaderboardServer, std::bind_front(&Leaderboards::UpdateServer, service));
}

} // namespace LocalBackend
