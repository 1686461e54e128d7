// The exports of velda5/tournaments.h.

#include "velda5/tournaments.h"

#include "exports/callbacks.h"
#include "exports/guard.h"
#include "exports/leaderboard_records.h"
#include "quill_session/component_vix_tournaments/quill_session_component_vix_tournaments.h"
#include "quill_session/quill_auth_session_client.h"

#include <new>

using namespace Quill;
using namespace vldv::converter;

namespace {

// Into the library

Texts ToCppTags(const char* const* tags, uint64_t count)
{
    return ToCppArray(tags, count, ToCppString);
}

quill_vix_tournaments_filter ToCppFilter(const velda5_vix_tournaments_filter& filter)
{
    return {.start_position = filter.start_position,
            .results_count = filter.results_count,
            .filter_tags = ToCppTags(filter.filter_tags, filter.filter_tags_count),
            .filter_properties = ToCppArray(filter.filter_properties, filter.filter_properties_count,
                                            ToCppStringPair<velda5_vix_key_value>),
            .tournament_type = filter.tournament_type};
}

quill_vix_key_values ToCppKeyValuesRecord(const velda5_vix_key_values& record)
{
    auto [key, values] = ToCppKeyValues(record);
    return {std::move(key), std::move(values)};
}

quill_vix_tournaments_sorted_filter ToCppSortedFilter(const velda5_vix_tournaments_sorted_filter& filter)
{
    return {.filter_properties =
                ToCppArray(filter.filter_properties, filter.filter_properties_count, ToCppKeyValuesRecord),
            .filter_tags = ToCppTags(filter.filter_tags, filter.filter_tags_count),
            .filter_played = filter.filter_played,
            .filter_play_limit = filter.filter_play_limit,
            .time_left_from = filter.time_left_from,
            .time_left_to = filter.time_left_to,
            .filter_state = filter.filter_state,
            .sort_field = filter.sort_field,
            .sort_order = filter.sort_order,
            .start_position = filter.start_position,
            .results_count = filter.results_count,
            .tournament_type = filter.tournament_type,
            .filter_password = filter.filter_password};
}

quill_vix_tournament_create_params ToCppCreateParams(const velda5_vix_tournament_create_params& params)
{
    return {.duration = params.duration,
            .properties = ToCppString(params.properties),
            .play_limit_type = params.play_limit_type,
            .play_limit_value = params.play_limit_value,
            .participants_limit = params.participants_limit,
            .password = ToCppString(params.password)};
}

// Out to the game

void FromCppReward(velda5_vix_tournament_reward& record, const quill_vix_tournament_reward& reward)
{
    record.percents_bound = reward.percents_bound;
    FromCpp(&record.offer_id, reward.offer_id);
}

void ReleaseReward(velda5_vix_tournament_reward& record)
{
    FreeCString(&record.offer_id);
}

void FromCppTournament(velda5_vix_tournament_data& record, const quill_vix_tournament_data& tournament)
{
    FromCpp(&record.tournament_id, tournament.tournament_id);
    FromCpp(&record.tournament_leaderboard_id, tournament.tournament_leaderboard_id);

    velda5_vix_tournament_settings& settings = record.settings;
    settings.starts_on = tournament.settings.starts_on;
    settings.duration = tournament.settings.duration;
    FromCpp(&settings.properties, tournament.settings.properties);
    settings.play_limit_type = tournament.settings.play_limit_type;
    settings.play_limit_value = tournament.settings.play_limit_value;
    settings.participants_limit = tournament.settings.participants_limit;
    FromCpp(&settings.cdn_data, tournament.settings.cdn_data);
    FromCppArray({&settings.rewards, &settings.rewards_count}, tournament.settings.rewards, FromCppReward);

    record.total_count = tournament.total_count;
    FromCppLeaderboardEntry(record.top1, tournament.top1);
    FromCppLeaderboardEntry(record.leaderboard_entry, tournament.leaderboard_entry);
    record.tournament_type = tournament.tournament_type;
    FromCpp(&record.tournament_hash, tournament.tournament_hash);
    record.is_password_protected = tournament.is_password_protected;
    FromCpp(&record.owner_user_id, tournament.owner_user_id);
}

/// What a record holds, but not the record.
void ReleaseTournamentFields(velda5_vix_tournament_data& record)
{
    FreeCString(&record.tournament_id);
    FreeCString(&record.tournament_leaderboard_id);
    FreeCString(&record.settings.properties);
    FreeCString(&record.settings.cdn_data);
    ReleaseArray(record.settings.rewards, record.settings.rewards_count, ReleaseReward);
    ReleaseLeaderboardEntry(record.top1);
    ReleaseLeaderboardEntry(record.leaderboard_entry);
    FreeCString(&record.tournament_hash);
    FreeCString(&record.owner_user_id);
}

/// Null if there is no memory for it.
velda5_vix_tournament_data* MakeTournament(const quill_vix_tournament_data& tournament)
{
    return MakeRecord([&](velda5_vix_tournament_data& record) { FromCppTournament(record, tournament); },
                      ReleaseTournamentFields);
}

// The completions. Each calls the game's function with what it owns from then on, or is empty for a null one.

VixTournamentsListCallback MakeListThunk(velda5_vix_tournaments_callback callback)
{
    if (!callback)
        return nullptr;
    return [callback](const Error& error, const VixTournamentsList& tournaments, int32_t total) {
        const auto deliver = [&](velda5_vix_tournament_data* records, uint64_t count, uint32_t code,
                                 const char* message,
                                 int32_t total_count) { callback(code, message, records, count, total_count); };
        DeliverArray(deliver, error, tournaments, FromCppTournament, ReleaseTournamentFields, total);
    };
}

/// For the post, the attempt's result and the create, which give one record and perhaps a result type.
template <class... Extra>
std::function<void(const Error&, const quill_vix_tournament_data&, Extra...)>
MakeRecordThunk(void (*callback)(uint32_t code, const char* message, velda5_vix_tournament_data*, Extra...))
{
    if (!callback)
        return nullptr;
    return [callback](const Error& error, const quill_vix_tournament_data& tournament, Extra... extra) {
        velda5_vix_tournament_data* record = MakeTournament(tournament);
        if (!record)
        {
            const Error failure = OutOfMemory();
            return callback(failure.code, failure.text.c_str(), nullptr, Extra()...);
        }
        callback(error.NormalizedCode(), error.text.c_str(), record, extra...);
    };
}

/// The attempt key is lent to the game for the callback alone, and freed when it returns.
VixTournamentAttemptIncrementCallback MakeAttemptThunk(velda5_vix_tournament_attempt_increment_callback callback)
{
    if (!callback)
        return nullptr;
    return [callback](const Error& error, const quill_vix_tournament_data& tournament, uint32_t result_type,
                      const std::string& attempt_key) {
        char* key = nullptr;
        velda5_vix_tournament_data* record = MakeTournament(tournament);
        try
        {
            if (record)
                FromCpp(&key, attempt_key);
        }
        catch (const std::bad_alloc&)
        {
            ReleaseRecord(std::exchange(record, nullptr), ReleaseTournamentFields);
        }
        if (!record)
        {
            const Error failure = OutOfMemory();
            char no_key[] = "";
            return callback(failure.code, failure.text.c_str(), nullptr, 0, no_key);
        }
        callback(error.NormalizedCode(), error.text.c_str(), record, result_type, key);
        FreeStorage(key);
    };
}

/// The guard of every request: the handle, then whether the argument that it needs is there, then the component's own
/// checks.
template <class Work>
uint32_t GuardTournaments(velda5_session* client, bool has_argument, Work&& work)
{
    return GuardSession(Client{client}, [&](AuthSessionClient& session) {
        return has_argument ? work(session.GetVixTournaments()) : SDK_INVALID_PARAMETER;
    });
}

} // namespace

uint32_t velda5_vix_create_tournament(velda5_session* client, const velda5_vix_tournament_create_params* params,
                                      velda5_vix_tournament_create_callback callback)
{
    return GuardTournaments(client, params != nullptr, [&](VixTournamentsInterface& tournaments) {
        return tournaments.ClientCreateTournament(ToCppCreateParams(*params), MakeRecordThunk(callback));
    });
}

uint32_t velda5_vix_get_created_tournaments(velda5_session* client, velda5_vix_tournaments_callback callback)
{
    return GuardTournaments(client, true, [&](VixTournamentsInterface& tournaments) {
        return tournaments.ClientGetCreatedTournaments(MakeListThunk(callback));
    });
}

uint32_t velda5_vix_get_sorted_tournaments(velda5_session* client, const velda5_vix_tournaments_sorted_filter* filter,
                                           velda5_vix_tournaments_callback callback)
{
    return GuardTournaments(client, filter != nullptr, [&](VixTournamentsInterface& tournaments) {
        return tournaments.ClientGetTournamentsSorted(ToCppSortedFilter(*filter), MakeListThunk(callback));
    });
}

uint32_t velda5_vix_get_tournaments(velda5_session* client, const velda5_vix_tournaments_filter* filter,
                                    velda5_vix_tournaments_callback callback)
{
    return GuardTournaments(client, filter != nullptr, [&](VixTournamentsInterface& tournaments) {
        return tournaments.ClientGetTournaments(ToCppFilter(*filter), MakeListThunk(callback));
    });
}

uint32_t velda5_vix_get_tournaments_by_hash(velda5_session* client, const char* tournament_hash,
                                            velda5_vix_tournaments_callback callback)
{
    return GuardTournaments(client, tournament_hash != nullptr, [&](VixTournamentsInterface& tournaments) {
        return tournaments.ClientGetTournamentsByHash(tournament_hash, MakeListThunk(callback));
    });
}

uint32_t velda5_vix_post_tournament_attempt_increment(velda5_session* client, const char* tournament_id,
                                                      const char* password, const char* reference_id,
                                                      velda5_vix_tournament_attempt_increment_callback callback)
{
    return GuardTournaments(client, tournament_id != nullptr, [&](VixTournamentsInterface& tournaments) {
        return tournaments.ClientPostTournamentAttemptIncrement(tournament_id, ToCppString(password),
                                                                ToCppString(reference_id), MakeAttemptThunk(callback));
    });
}

uint32_t velda5_vix_post_tournament_attempt_result(velda5_session* client, const char* attempt_key, double value,
                                                   velda5_vix_tournament_post_callback callback)
{
    return GuardTournaments(client, attempt_key != nullptr, [&](VixTournamentsInterface& tournaments) {
        return tournaments.ClientPostTournamentAttemptResult(attempt_key, value, MakeRecordThunk(callback));
    });
}

uint32_t velda5_vix_post_tournament_result(velda5_session* client, const char* tournament_id, double value,
                                           const char* password, velda5_vix_tournament_post_callback callback)
{
    return GuardTournaments(client, tournament_id != nullptr, [&](VixTournamentsInterface& tournaments) {
        return tournaments.ClientPostTournamentResult(tournament_id, value, ToCppString(password),
                                                      MakeRecordThunk(callback));
    });
}

void velda5_vix_tournaments_release_vix_tournament_data(velda5_vix_tournament_data* tournament)
{
    if (tournament)
        Guard([&] { ReleaseRecord(tournament, ReleaseTournamentFields); });
}

void velda5_vix_tournaments_release_vix_tournament_data_array(velda5_vix_tournament_data* tournaments, uint64_t count)
{
    if (tournaments)
        Guard([&] { ReleaseArray(tournaments, count, ReleaseTournamentFields); });
}
