// The tournaments' requests and results.

#include "quill_session/component_vix_tournaments/quill_session_component_vix_tournaments.h"

#include "VixTournaments/VixTournamentsService.stub.h"
#include "quill_data_types/quill_time.h"

#include <google/protobuf/duration.pb.h>

#include <tuple>

namespace Quill {

using namespace Velda::Api::Vix::VixTournaments;

namespace {

/// Both parts carry the sign of `ms`.
void ToDuration(int64_t ms, google::protobuf::Duration& duration)
{
    constexpr int32_t NS_PER_MS = 1'000'000;
    const int64_t seconds = ms / MS_PER_SECOND;
    duration.set_seconds(seconds);
    duration.set_nanos(static_cast<int32_t>(ms - seconds * MS_PER_SECOND) * NS_PER_MS);
}

quill_vix_tournament_settings ToTournamentSettings(const TournamentSettings& settings)
{
    // A tournament's times are kept in whole seconds.
    return {.starts_on = SecondsToMs(settings.starts_on().seconds()),
            .duration = SecondsToMs(settings.duration().seconds()),
            .properties = settings.properties(),
            .play_limit_type = static_cast<uint32_t>(settings.play_limit().limit_type()),
            .play_limit_value = settings.play_limit().limit_value(),
            .participants_limit = settings.participants_limit(),
            .cdn_data = settings.cdn_data(),
            .rewards = ToVector(settings.rewards(), [](const TournamentReward& reward) {
                return quill_vix_tournament_reward{reward.percents_bound(), reward.offer_id()};
            })};
}

quill_vix_tournament_data ToTournament(const ClientTournamentData& tournament)
{
    return {.tournament_id = tournament.tournament_id(),
            .tournament_leaderboard_id = tournament.tournament_leaderboard_id(),
            .settings = ToTournamentSettings(tournament.settings()),
            .total_count = tournament.public_data().total_count(),
            .top1 = ToLeaderboardsEntry(tournament.public_data().top1()),
            .leaderboard_entry = ToLeaderboardsEntry(tournament.leaderboard_entry()),
            .tournament_type = static_cast<uint32_t>(tournament.tournament_type()),
            .tournament_hash = tournament.tournament_hash(),
            .is_password_protected = tournament.is_password_protected(),
            .owner_user_id = tournament.owner_user_id()};
}

// What each kind of response gives its completion, after the error.

using ListResult = std::tuple<VixTournamentsList, int32_t>;
using PostResult = std::tuple<quill_vix_tournament_data, uint32_t>;

/// A page, with the number of all that match.
template <class Response>
ListResult ToPage(const Response& response)
{
    return {ToVector(response.tournaments(), ToTournament), response.total_count()};
}

/// All that were found, with their number.
template <class Response>
ListResult ToFound(const Response& response)
{
    VixTournamentsList tournaments = ToVector(response.tournaments(), ToTournament);
    const auto count = static_cast<int32_t>(tournaments.size());
    return {std::move(tournaments), count};
}

template <class Response>
PostResult ToPosted(const Response& response)
{
    return {ToTournament(response.tournament()), static_cast<uint32_t>(response.result_type())};
}

std::tuple<quill_vix_tournament_data, uint32_t, std::string>
ToAttempt(const ClientPostTournamentAttemptIncrementResponse& response)
{
    return {ToTournament(response.tournament()), static_cast<uint32_t>(response.result_type()), response.attempt_key()};
}

std::tuple<quill_vix_tournament_data> ToCreated(const ClientCreateTournamentResponse& response)
{
    return {ToTournament(response.tournament())};
}

} // namespace

VixTournamentsService::VixTournamentsService(AuthSessionUser& owner)
    : ServiceClient(owner, VixTournamentsApi::SERVICE_NAME)
{}

/// A failure, or a result for which there is no memory, gives the default elements.
template <class Response, class Done, class Result>
CallRoutines<Response> VixTournamentsService::DeliverAll(Done done, Result (*convert)(const Response&))
{
    if (!done)
        return {};
    ResultCallback<Result> spread = [done = std::move(done)](const Error& error, const Result& result) {
        std::apply([&](const auto&... elements) { done(error, elements...); }, result);
    };
    return Deliver(std::move(spread), convert);
}

template <class Request, class Response, class Fill>
ErrorCode VixTournamentsService::Send(Method<Request, Response> method, const std::string* required, Fill fill,
                                      CallRoutines<Response> routines)
{
    const auto channel = GetChannel();
    if (!channel)
        return SDK_NO_SERVICE_ENDPOINT;
    if (required && required->empty())
        return SDK_INVALID_PARAMETER;

    Request request;
    *request.mutable_context() = GetUserContext();
    fill(request);
    Call(*channel, method, request, std::move(routines));
    return SUCCESS;
}

ErrorCode VixTournamentsService::ClientGetTournaments(const quill_vix_tournaments_filter& filter,
                                                      VixTournamentsListCallback done)
{
    const auto fill = [&](ClientGetTournamentsRequest& request) {
        for (const auto& [key, value] : filter.filter_properties)
        {
            KeyValue& property = *request.add_filter_properties();
            property.set_key(key);
            property.set_value(value);
        }
        request.mutable_filter_tags()->Add(filter.filter_tags.begin(), filter.filter_tags.end());
        request.set_start_position(filter.start_position);
        request.set_results_count(filter.results_count);
        request.set_filter_tournament_type(static_cast<TournamentType>(filter.tournament_type));
    };
    return Send(VixTournamentsApi::ClientGetTournaments, nullptr, fill,
                DeliverAll(std::move(done), ToPage<ClientGetTournamentsResponse>));
}

ErrorCode VixTournamentsService::ClientGetTournamentsSorted(const quill_vix_tournaments_sorted_filter& filter,
                                                            VixTournamentsListCallback done)
{
    const auto fill = [&](ClientGetTournamentsSortedRequest& request) {
        for (const quill_vix_key_values& wanted : filter.filter_properties)
        {
            KeyValues& property = *request.add_filter_properties();
            property.set_key(wanted.key);
            property.mutable_values()->Add(wanted.values.begin(), wanted.values.end());
        }
        request.mutable_filter_tags()->Add(filter.filter_tags.begin(), filter.filter_tags.end());
        request.set_filter_played(static_cast<TournamentFilterPlayed>(filter.filter_played));
        request.set_filter_play_limit(static_cast<TournamentFilterPlayLimit>(filter.filter_play_limit));
        // Both bounds and the order are always sent, also when they are zero.
        ToDuration(filter.time_left_from, *request.mutable_filter_time_left()->mutable_from());
        ToDuration(filter.time_left_to, *request.mutable_filter_time_left()->mutable_to());
        request.set_filter_state(static_cast<TournamentFilterState>(filter.filter_state));
        request.mutable_sort_by()->set_sort_field(static_cast<TournamentSortField>(filter.sort_field));
        request.mutable_sort_by()->set_sort_order(static_cast<TournamentSortOrder>(filter.sort_order));
        request.set_start_position(filter.start_position);
        request.set_results_count(filter.results_count);
        request.set_filter_tournament_type(static_cast<TournamentType>(filter.tournament_type));
        request.set_filter_password(static_cast<TournamentFilterPasswordProtected>(filter.filter_password));
    };
    return Send(VixTournamentsApi::ClientGetTournamentsSorted, nullptr, fill,
                DeliverAll(std::move(done), ToPage<ClientGetTournamentsSortedResponse>));
}

ErrorCode VixTournamentsService::ClientPostTournamentResult(const std::string& tournament_id, double value,
                                                            const std::string& password, VixTournamentPostCallback done)
{
    const auto fill = [&](ClientPostTournamentResultRequest& request) {
        request.set_tournament_id(tournament_id);
        request.set_value(value);
        request.set_password(password);
    };
    return Send(VixTournamentsApi::ClientPostTournamentResult, &tournament_id, fill,
                DeliverAll(std::move(done), ToPosted<ClientPostTournamentResultResponse>));
}

ErrorCode VixTournamentsService::ClientPostTournamentAttemptIncrement(const std::string& tournament_id,
                                                                      const std::string& password,
                                                                      const std::string& reference_id,
                                                                      VixTournamentAttemptIncrementCallback done)
{
    const auto fill = [&](ClientPostTournamentAttemptIncrementRequest& request) {
        request.set_tournament_id(tournament_id);
        request.set_reference_id(reference_id);
        request.set_password(password);
    };
    return Send(VixTournamentsApi::ClientPostTournamentAttemptIncrement, &tournament_id, fill,
                DeliverAll(std::move(done), ToAttempt));
}

ErrorCode VixTournamentsService::ClientPostTournamentAttemptResult(const std::string& attempt_key, double value,
                                                                   VixTournamentPostCallback done)
{
    const auto fill = [&](ClientPostTournamentAttemptResultRequest& request) {
        request.set_attempt_key(attempt_key);
        request.set_value(value);
    };
    return Send(VixTournamentsApi::ClientPostTournamentAttemptResult, &attempt_key, fill,
                DeliverAll(std::move(done), ToPosted<ClientPostTournamentAttemptResultResponse>));
}

ErrorCode VixTournamentsService::ClientGetCreatedTournaments(VixTournamentsListCallback done)
{
    return Send(
        VixTournamentsApi::ClientGetCreatedTournaments, nullptr, [](ClientGetCreatedTournamentsRequest&) {},
        DeliverAll(std::move(done), ToFound<ClientGetCreatedTournamentsResponse>));
}

ErrorCode VixTournamentsService::ClientGetTournamentsByHash(const std::string& tournament_hash,
                                                            VixTournamentsListCallback done)
{
    const auto fill = [&](ClientGetTournamentsByHashRequest& request) { request.set_tournament_hash(tournament_hash); };
    return Send(VixTournamentsApi::ClientGetTournamentsByHash, &tournament_hash, fill,
                DeliverAll(std::move(done), ToFound<ClientGetTournamentsByHashResponse>));
}

ErrorCode VixTournamentsService::ClientCreateTournament(const quill_vix_tournament_create_params& params,
                                                        VixTournamentCreateCallback done)
{
    const auto fill = [&](ClientCreateTournamentRequest& request) {
        ToDuration(params.duration, *request.mutable_duration());
        request.set_properties(params.properties);
        request.mutable_play_limit()->set_limit_type(static_cast<TournamentPlayLimitType>(params.play_limit_type));
        request.mutable_play_limit()->set_limit_value(params.play_limit_value);
        request.set_participants_limit(params.participants_limit);
        request.set_password(params.password);
    };
    return Send(VixTournamentsApi::ClientCreateTournament, nullptr, fill, DeliverAll(std::move(done), ToCreated));
}

} // namespace Quill
