// Ratings. The title's configuration knows a few kinds of rating; of each, a player has a rating, the number of games
// that went into it and the history of its changes, the oldest first. A custom update sets the rating that the caller
// has worked out, and counts one game more.

#include "Errors/ErrorCode.pb.h"
#include "Rating/RatingService.stub.h"
#include "local_backend/services.h"

#include <google/protobuf/util/time_util.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>

namespace LocalBackend {

namespace {

using namespace Velda::Api::Errors;
using namespace Velda::Api::Rating;

/// The kinds that the title's configuration knows.
constexpr std::array<std::string_view, 2> CONFIGURED_RATINGS = {"skill", "duel"};
constexpr int MAX_USERS_PER_READ = 256;
constexpr std::size_t MAX_CUSTOM_DATA_SIZE = 1024;

class Ratings
{
public:
    explicit Ratings(const SignIns& sign_ins) : _sign_ins(sign_ins) {}

    GetRatingsUserResponse GetUser(const GetRatingsUserRequest& request, const Call& call)
    {
        _sign_ins.Authenticate(call, request.context());
        GetRatingsUserResponse response;
        Read(request, *response.mutable_ratings());
        return response;
    }

    GetRatingsServerResponse GetServer(const GetRatingsServerRequest& request, const Call& call)
    {
        _sign_ins.Authenticate(call, request.context());
        GetRatingsServerResponse response;
        Read(request, *response.mutable_ratings());
        return response;
    }

    /// Writes all entries or none. An entry without a user id is the player's own.
    UpdateCustomRatingsUserResponse UpdateUser(const UpdateCustomRatingsUserRequest& request, const Call& call)
    {
        const std::string caller = _sign_ins.Authenticate(call, request.context());
        WriteAll(request, request.session_id(), [&](const CustomRatingUpdate& update) {
            return update.user_id().empty() ? caller : update.user_id();
        });
        return {};
    }

    /// A server names the player of each entry. Its history entries record the server's session.
    UpdateCustomRatingsServerResponse UpdateServer(const UpdateCustomRatingsServerRequest& request, const Call& call)
    {
        const std::string server_session = _sign_ins.Authenticate(call, request.context());
        for (const CustomRatingUpdate& update : request.update())
        {
            if (update.user_id().empty())
                throw Refusal(INVALID_ARGUMENT, "A server names the player of each entry.");
        }
        WriteAll(request, server_session, &CustomRatingUpdate::user_id);
        return {};
    }

private:
    /// Of one kind, by user id.
    using Kind = std::map<std::string, RatingData>;

    Kind& FindKind(const std::string& id)
    {
        if (!IsWellFormedId(id))
            throw Refusal(RATINGS_WRONG_RATING_ID, "The rating id is not valid.");
        if (std::ranges::find(CONFIGURED_RATINGS, id) == CONFIGURED_RATINGS.end())
            throw Refusal(RATINGS_CONFIGURATION_INVALID_RATING_ID, "No such rating is configured.");
        return _kinds[id];
    }

    /// One rating for each id asked for, in order; a player who has none gets one without data.
    template <class Request>
    void Read(const Request& request, google::protobuf::RepeatedPtrField<UserRating>& ratings)
    {
        const Kind& kind = FindKind(request.rating_id());
        if (request.user_ids_size() > MAX_USERS_PER_READ)
            throw Refusal(RATINGS_RESULTS_COUNT_EXCEEDS_256, "Too many players are asked for.");

        for (const std::string& user_id : request.user_ids())
        {
            UserRating& rating = *ratings.Add();
            rating.set_user_id(user_id);
            if (const auto found = kind.find(user_id); found != kind.end())
            {
                *rating.mutable_data() = found->second;
                if (!request.include_history())
                    rating.mutable_data()->clear_history();
            }
        }
    }

    template <class Request, class UserOf>
    void WriteAll(const Request& request, const std::string& session_id, UserOf user_of)
    {
        Kind& kind = FindKind(request.rating_id());
        for (const CustomRatingUpdate& update : request.update())
        {
            if (update.custom_data().size() > MAX_CUSTOM_DATA_SIZE)
                throw Refusal(RATINGS_CUSTOM_DATA_EXCEEDS_1024, "The custom data is too long.");
        }
        for (const CustomRatingUpdate& update : request.update())
            Write(kind[std::invoke(user_of, update)], session_id, update);
    }

    static void Write(RatingData& data, const std::string& session_id, const CustomRatingUpdate& update)
    {
        data.set_rating(update.rating());
        data.set_games_count(data.games_count() + 1);

        UserRatingHistory& change = *data.add_history();
        change.set_games_count(data.games_count());
        change.set_rating(update.rating());
        change.set_session_id(session_id);
        *change.mutable_time() = google::protobuf::util::TimeUtil::MillisecondsToTimestamp(Now());
        change.set_custom_data(update.custom_data());
        change.set_result(update.result());
    }

    const SignIns& _sign_ins;
    std::map<std::string, Kind, std::less<>> _kinds;
};

} // namespace

void AddRatingService(Router& router, World& world)
{
    const auto service = std::make_shared<Ratings>(world.sign_ins);
    router.Add(RatingApi::GetRatingsUser, std::bind_front(&Ratings::GetUser, service));
    router.Add(RatingApi::GetRatingsServer, std::bind_front(&Ratings::GetServer, service));
    router.Add(RatingApi::UpdateCustomRatingsUser, std::bind_front(&Ratings::UpdateUser, service));
    router.Add(RatingApi::UpdateCustomRatingsServer, std::bind_front(&Ratings::UpdateServer, service));
}

} // namespace LocalBackend
