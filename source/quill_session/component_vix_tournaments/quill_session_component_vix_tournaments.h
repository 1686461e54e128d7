// Tournaments: a player lists, finds and creates them, and posts results and attempts. There is no state: each
// operation is one call, and the attempt key that links an attempt to its result is the caller's to carry.

#pragma once

#include "quill_session/component_leaderboards/quill_session_component_leaderboards.h"
#include "quill_session/service_client.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace Quill {

// Every field that names an enum of the tournament contracts holds its number, which passes unchanged both ways.

struct quill_vix_tournaments_filter
{
    int32_t start_position = 0;
    int32_t results_count = 0;
    Texts filter_tags;
    /// Key and value.
    Vector<std::pair<std::string, std::string>> filter_properties;
    uint32_t tournament_type = 0;
};

struct quill_vix_key_values
{
    std::string key;
    Texts values;
};

struct quill_vix_tournaments_sorted_filter
{
    Vector<quill_vix_key_values> filter_properties;
    Texts filter_tags;
    uint32_t filter_played = 0;
    uint32_t filter_play_limit = 0;
    /// Milliseconds.
    int64_t time_left_from = 0;
    int64_t time_left_to = 0;
    uint32_t filter_state = 0;
    uint32_t sort_field = 0;
    uint32_t sort_order = 0;
    int32_t start_position = 0;
    int32_t results_count = 0;
    uint32_t tournament_type = 0;
    uint32_t filter_password = 0;
};

struct quill_vix_tournament_create_params
{
    /// Milliseconds.
    int64_t duration = 0;
    std::string properties;
    uint32_t play_limit_type = 0;
    int32_t play_limit_value = 0;
    int32_t participants_limit = 1;
    std::string password;
};

struct quill_vix_tournament_reward
{
    double percents_bound = 0;
    std::string offer_id;
};

struct quill_vix_tournament_settings
{
    /// Milliseconds since 1970, in whole seconds as the backend keeps them.
    int64_t starts_on = 0;
    /// Milliseconds, in whole seconds.
    int64_t duration = 0;
    std::string properties;
    uint32_t play_limit_type = 0;
    int32_t play_limit_value = 0;
    int32_t participants_limit = 1;
    std::string cdn_data;
    Vector<quill_vix_tournament_reward> rewards;
};

struct quill_vix_tournament_data
{
    std::string tournament_id;
    std::string tournament_leaderboard_id;
    quill_vix_tournament_settings settings;
    /// Of the entries in the tournament's leaderboard.
    int32_t total_count = 0;
    quill_leaderboards_entry top1;
    /// The player's own.
    quill_leaderboards_entry leaderboard_entry;
    uint32_t tournament_type = 0;
    std::string tournament_hash;
    bool is_password_protected = false;
    std::string owner_user_id;
};

using VixTournamentsList = Vector<quill_vix_tournament_data>;

// After a failure the records are the default ones, the total and the result type 0, and the attempt key empty.

/// The total is all that match, for the two listings that page, and otherwise the number of tournaments.
using VixTournamentsListCallback =
    std::function<void(const Error& error, const VixTournamentsList& tournaments, int32_t total)>;
using VixTournamentPostCallback =
    std::function<void(const Error& error, const quill_vix_tournament_data& tournament, uint32_t result_type)>;
using VixTournamentAttemptIncrementCallback =
    std::function<void(const Error& error, const quill_vix_tournament_data& tournament, uint32_t result_type,
                       const std::string& attempt_key)>;
using VixTournamentCreateCallback =
    std::function<void(const Error& error, const quill_vix_tournament_data& tournament)>;

/// What a client's handle leads to. Each operation answers SUCCESS when its call has started, and its completion then
/// runs exactly once, inside velda5_update() (at once, with SDK_INTERNAL_ERROR, when too many calls are in flight);
/// any other answer means that nothing was sent and that the completion will never run. The session is checked
/// before the arguments: SDK_NO_SERVICE_ENDPOINT while it is not online, then SDK_INVALID_PARAMETER for an empty
/// tournament id, attempt key or hash. The backend's refusals, the VIX_TOURNAMENT_ codes, reach the completion.
class VixTournamentsInterface
{
public:
    virtual ~VixTournamentsInterface() = default;

    virtual ErrorCode ClientGetTournaments(const quill_vix_tournaments_filter& filter,
                                           VixTournamentsListCallback done) = 0;
    virtual ErrorCode ClientGetTournamentsSorted(const quill_vix_tournaments_sorted_filter& filter,
                                                 VixTournamentsListCallback done) = 0;
    virtual ErrorCode ClientPostTournamentResult(const std::string& tournament_id, double value,
                                                 const std::string& password, VixTournamentPostCallback done) = 0;
    /// The password comes before the reference, unlike in the request.
    virtual ErrorCode ClientPostTournamentAttemptIncrement(const std::string& tournament_id,
                                                           const std::string& password, const std::string& reference_id,
                                                           VixTournamentAttemptIncrementCallback done) = 0;
    virtual ErrorCode ClientPostTournamentAttemptResult(const std::string& attempt_key, double value,
                                                        VixTournamentPostCallback done) = 0;
    virtual ErrorCode ClientGetCreatedTournaments(VixTournamentsListCallback done) = 0;
    virtual ErrorCode ClientGetTournamentsByHash(const std::string& tournament_hash,
                                                 VixTournamentsListCallback done) = 0;
    virtual ErrorCode ClientCreateTournament(const quill_vix_tournament_create_params& params,
                                             VixTournamentCreateCallback done) = 0;
};

class VixTournamentsService final : public ServiceClient, public VixTournamentsInterface
{
public:
    explicit VixTournamentsService(AuthSessionUser& owner);

    ErrorCode ClientGetTournaments(const quill_vix_tournaments_filter& filter,
                                   VixTournamentsListCallback done) override;
    ErrorCode ClientGetTournamentsSorted(const quill_vix_tournaments_sorted_filter& filter,
                                         VixTournamentsListCallback done) override;
    ErrorCode ClientPostTournamentResult(const std::string& tournament_id, double value, const std::string& password,
                                         VixTournamentPostCallback done) override;
    ErrorCode ClientPostTournamentAttemptIncrement(const std::string& tournament_id, const std::string& password,
                                                   const std::string& reference_id,
                                                   VixTournamentAttemptIncrementCallback done) override;
    ErrorCode ClientPostTournamentAttemptResult(const std::string& attempt_key, double value,
                                                VixTournamentPostCallback done) override;
    ErrorCode ClientGetCreatedTournaments(VixTournamentsListCallback done) override;
    ErrorCode ClientGetTournamentsByHash(const std::string& tournament_hash, VixTournamentsListCallback done) override;
    ErrorCode ClientCreateTournament(const quill_vix_tournament_create_params& params,
                                     VixTournamentCreateCallback done) override;

private:
    /// The order that every operation keeps: the channel, then the `required` text when there is one, then the
    /// request, which `fill` completes after the context.
    template <class Request, class Response, class Fill>
    ErrorCode Send(Method<Request, Response> method, const std::string* required, Fill fill,
                   CallRoutines<Response> routines);

    /// Deliver(), for a `done` that takes the error and then the elements of what `convert` makes.
    template <class Response, class Done, class Result>
    static CallRoutines<Response> DeliverAll(Done done, Result (*convert)(const Response&));
};

} // namespace Quill
