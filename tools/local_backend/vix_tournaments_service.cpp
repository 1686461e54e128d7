// Tournaments that players create. Each ranks its results on a board of the leaderboards' store, by the best value of
// each player, and starts when it is created.
//
// A tournament's properties are a JSON object, which the property filters compare with: a filter's value matches a
// property's text, number or true/false as text. Its tags are the texts of the property "tags".

#include "Errors/ErrorCode.pb.h"
#include "VixTournaments/VixTournamentsService.stub.h"
#include "local_backend/services.h"

#include <google/protobuf/reflection.h>
#include <google/protobuf/struct.pb.h>
#include <google/protobuf/util/json_util.h>
#include <google/protobuf/util/time_util.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <utility>

namespace LocalBackend {

namespace {

using namespace Velda::Api::Errors;
using namespace Velda::Api::Leaderboards;
using namespace Velda::Api::Vix::VixTournaments;
using google::protobuf::Struct;
using google::protobuf::Value;
using google::protobuf::util::TimeUtil;

// Play times are divided by this to number the days since the epoch, which makes the day limit of
// a tournament follow UTC days.
constexpr int64_t MS_PER_DAY = int64_t{24} * 60 * 60 * 1000;
constexpr std::size_t HASH_SIZE = 8;

// One stored tournament. `data` is the part that is sent to players; the password, the parsed
// properties and the plays stay beside it, so a copy of `data` cannot carry them out. The size of
// `plays` doubles as the number of participants, which both the participants limit and the sort by
// players count rely on.
struct Tournament
{
    /// Without the standing and the caller's entry, which are read from the board.
    ClientTournamentData data;
    // Empty for a tournament without a password. Players are told only `is_password_protected`,
    // which is set from the same request.
    std::string password;
    // The parsed form that filters search. The settings in `data` keep the JSON text as the
    // creator sent it, so both must be set together.
    std::map<std::string, Value> properties;
    /// Of each participant, the times of the plays.
    std::map<std::string, std::vector<int64_t>> plays;

    // Derived on demand from the start and the duration in the settings, so there is no stored end
    // to keep in step. A start at second 1000 with a duration of 60 seconds gives 1060000.
    int64_t EndMs() const
    {
        return TimeUtil::TimestampToMilliseconds(data.settings().starts_on()) +
               TimeUtil::DurationToMilliseconds(data.settings().duration());
    }
    // The end itself is already outside the tournament: with an end of 1060000, it runs at 1059999
    // and is finished at 1060000.
    bool IsFinished() const { return Now() >= EndMs(); }
};

/// The members of a JSON object. They are read through reflection, so that only the protobuf library itself touches
/// its map field: the library is built once for every build of ours, and under the thread sanitizer the headers give a
/// map field another layout than the library has.
std::map<std::string, Value> FieldsOf(const Struct& object)
{
    const google::protobuf::Reflection& reflection = *object.GetReflection();
    // The descriptor of the map field. Reflection presents a map as a repeated field of entry
    // messages, each with a key and a value, which is what the loop below walks.
    const google::protobuf::FieldDescriptor& members = *Struct::descriptor()->FindFieldByName("fields");
    std::map<std::string, Value> fields;
    for (const google::protobuf::Message& member :
         reflection.GetRepeatedFieldRef<google::protobuf::Message>(object, &members))
    {
        const google::protobuf::Descriptor& entry = *member.GetDescriptor();
        Value value;
        // Reflection hands out the value only as a general message, so it is copied into a typed
        // `Value`. The result owns its data and may outlive `object`.
        value.CopyFrom(member.GetReflection()->GetMessage(member, entry.map_value()));
        fields.emplace(member.GetReflection()->GetString(member, entry.map_key()), std::move(value));
    }
    return fields;
}

/// The text that a property filter compares with; none for a list or an object.
std::optional<std::string> TextOf(const Value& value)
{
    switch (value.kind_case())
    {
    case Value::kStringValue:
        return value.string_value();
    case Value::kBoolValue:
        return value.bool_value() ? "true" : "false";
    case Value::kNumberValue:
    {
        // `std::to_string` writes six decimals, so the zeros at the end go first and then a bare
        // point: 3 becomes "3.000000", "3." and "3", while 1.5 becomes "1.5". The point stops the
        // first step from eating the zeros of 100. Decimals past the sixth are rounded away before
        // the comparison.
        std::string text = std::to_string(value.number_value());
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
        return text;
    }
    // Also reached by a JSON null, which therefore matches no filter.
    default:
        return std::nullopt;
    }
}

// Whether the property exists, has a text and that text satisfies `is_wanted`. A missing property
// and one without a text both fail, whatever the filter asks for. As a list has no text, the tags
// can be matched only through `HasTags`.
bool HasProperty(const Tournament& tournament, const std::string& key,
                 const std::function<bool(const std::string&)>& is_wanted)
{
    const auto field = tournament.properties.find(key);
    if (field == tournament.properties.end())
        return false;
    const std::optional<std::string> text = TextOf(field->second);
    return text && is_wanted(*text);
}

// Whether the tournament carries all of the wanted tags; no wanted tags let every tournament pass.
bool HasTags(const Tournament& tournament, const google::protobuf::RepeatedPtrField<std::string>& tags)
{
    const auto field = tournament.properties.find("tags");
    std::set<std::string> carried;
    if (field != tournament.properties.end())
    {
        // If "tags" is not a list, `list_value()` yields the empty default, and the tournament
        // counts as having no tags. An element that is not a string enters the set as an empty
        // text.
        for (const Value& tag : field->second.list_value().values())
            carried.insert(tag.string_value());
    }
    return std::ranges::all_of(tags, [&](const std::string& tag) { return carried.contains(tag); });
}

bool HasType(const Tournament& tournament, TournamentType wanted)
{
    // The type NONE in a request means that the type is not filtered.
    return wanted == TOURNAMENT_TYPE_NONE || tournament.data.tournament_type() == wanted;
}

/// For the filters of two values, of which 0 is off and 1 asks for `condition`.
template <class Filter>
bool Passes(Filter filter, bool condition)
{
    // Any value other than 0 and 1 asks for the opposite of `condition`: with the filter at 2, a
    // tournament passes when `condition` is false.
    return filter == 0 || (filter == 1) == condition;
}

// Holds the tournaments and open attempts in memory, and leaves the ranking to the leaderboards'
// store. Requests that list tournaments go through `Select` and then `View`; those that play go
// through `Play`, which counts, and `Record`, which writes the value.
class VixTournaments
{
public:
    // Only references are kept, so `world` has to outlive the service and whatever handlers share
    // it.
    explicit VixTournaments(World& world) : _sign_ins(world.sign_ins), _boards(world.leaderboards) {}

    ClientGetTournamentsResponse Get(const ClientGetTournamentsRequest& request, const Call& call)
    {
        const std::string caller = _sign_ins.Authenticate(call, request.context());
        ClientGetTournamentsResponse response;
        // All conditions must hold. Each property of the request has to equal the tournament's
        // text exactly, and an empty list of properties excludes nothing.
        const auto is_wanted = [&](const Tournament& tournament) {
            return HasType(tournament, request.filter_tournament_type()) &&
                   HasTags(tournament, request.filter_tags()) &&
                   std::ranges::all_of(request.filter_properties(), [&](const KeyValue& property) {
                       return HasProperty(tournament, property.key(),
                                          [&](const std::string& text) { return text == property.value(); });
                   });
        };
        AddPage(response, caller, Select(is_wanted), request.start_position(), request.results_count());
        return response;
    }

    ClientGetTournamentsSortedResponse GetSorted(const ClientGetTournamentsSortedRequest& request, const Call& call)
    {
        const std::string caller = _sign_ins.Authenticate(call, request.context());
        // Both ends are brought to milliseconds, the unit in which the time left is computed.
        const int64_t from = TimeUtil::DurationToMilliseconds(request.filter_time_left().from());
        const int64_t to = TimeUtil::DurationToMilliseconds(request.filter_time_left().to());

        const auto is_wanted = [&](const Tournament& tournament) {
            // Zero or negative once the tournament has finished. With `from` at one hour and `to`
            // at zero, everything with an hour or more left passes; with `from` at zero and `to`
            // at one minute, those that ended earlier fail on the lower end.
            const int64_t left = tournament.EndMs() - Now();
            // A window of two zeros is off, and an upper end of zero is none.
            const bool is_in_window = (from == 0 && to == 0) || (left >= from && (to == 0 || left <= to));
            return HasType(tournament, request.filter_tournament_type()) &&
                   HasTags(tournament, request.filter_tags()) && is_in_window &&
                   Passes(request.filter_played(), tournament.plays.contains(caller)) &&
                   Passes(request.filter_play_limit(),
                          tournament.data.settings().play_limit().limit_type() == TOURNAMENT_PLAY_LIMIT_TYPE_NONE) &&
                   Passes(request.filter_state(), !tournament.IsFinished()) &&
                   Passes(request.filter_password(), tournament.data.is_password_protected()) &&
                   std::ranges::all_of(request.filter_properties(), [&](const KeyValues& property) {
                       return HasProperty(tournament, property.key(), [&](const std::string& text) {
                           // A property without values asks only that the tournament has it with a
                           // text; otherwise one of the values has to match.
                           return property.values().empty() || std::ranges::count(property.values(), text) > 0;
                       });
                   });
        };

        // Sorting by the end gives the same order as sorting by the time left, since the current
        // time is the same for all, and it keeps the key constant while the sort runs. Any other
        // sort field gives equal keys.
        const auto key = [&](const Tournament* tournament) {
            return request.sort_by().sort_field() == TOURNAMENT_SORT_FIELD_PLAYERS_COUNT
                       ? static_cast<int64_t>(tournament->plays.size())
                   : request.sort_by().sort_field() == TOURNAMENT_SORT_FIELD_TIME_LEFT ? tournament->EndMs()
                                                                                       : int64_t{0};
        };
        std::vector<const Tournament*> order = Select(is_wanted);
        // The stable sort leaves ties in the order of creation, in both directions. That also
        // gives a request without a known sort field a steady order, so its pages fit together.
        std::ranges::stable_sort(order, [&](const Tournament* first, const Tournament* second) {
            return request.sort_by().sort_order() == TOURNAMENT_SORT_ORDER_DESCENDING ? key(first) > key(second)
                                                                                      : key(first) < key(second);
        });

        ClientGetTournamentsSortedResponse response;
        AddPage(response, caller, order, request.start_position(), request.results_count());
        return response;
    }

    // Answers with a list, since several tournaments may match; an unknown hash gives an empty
    // list, not a refusal.
    ClientGetTournamentsByHashResponse GetByHash(const ClientGetTournamentsByHashRequest& request, const Call& call)
    {
        const std::string caller = _sign_ins.Authenticate(call, request.context());
        ClientGetTournamentsByHashResponse response;
        for (const Tournament* tournament :
             Select([&](const Tournament& it) { return it.data.tournament_hash() == request.tournament_hash(); }))
            *response.add_tournaments() = View(*tournament, caller);
        return response;
    }

    // Lists the caller's tournaments in the order of creation, finished ones included.
    ClientGetCreatedTournamentsResponse GetCreated(const ClientGetCreatedTournamentsRequest& request, const Call& call)
    {
        const std::string caller = _sign_ins.Authenticate(call, request.context());
        ClientGetCreatedTournamentsResponse response;
        for (const Tournament* tournament :
             Select([&](const Tournament& it) { return it.data.owner_user_id() == caller; }))
            *response.add_tournaments() = View(*tournament, caller);
        return response;
    }

    ClientCreateTournamentResponse Create(const ClientCreateTournamentRequest& request, const Call& call)
    {
        const std::string caller = _sign_ins.Authenticate(call, request.context());

        // Its end must be a time that the backend can count to.
        if (request.duration().seconds() > TimeUtil::kDurationMaxSeconds ||
            request.duration().seconds() < -TimeUtil::kDurationMaxSeconds)
            throw Refusal(INVALID_ARGUMENT, "A tournament runs for at most 10000 years.");

        Tournament tournament;
        // An empty text is not valid JSON, so a request without properties is parsed as an empty
        // object.
        const std::string properties = request.properties().empty() ? "{}" : request.properties();
        Struct object;
        if (!google::protobuf::util::JsonStringToMessage(properties, &object).ok())
            throw Refusal(VIX_TOURNAMENT_INVALID_PROPERTIES, "The properties are no JSON object.");
        tournament.properties = FieldsOf(object);
        // Only the caller's own running tournament stands in the way; once it has finished, a new
        // one can be created. The check comes before anything is stored, so a refusal leaves no
        // trace.
        for (const Tournament& other : _tournaments)
        {
            if (other.data.owner_user_id() == caller &&
                other.data.tournament_type() == TOURNAMENT_TYPE_USER_GENERATED && !other.IsFinished())
                throw Refusal(VIX_TOURNAMENT_ONLY_ONE_ACTIVE_USER_TOURNAMENT_ALLOWED, "The player's is still running.");
        }

        ClientTournamentData& data = tournament.data;
        // Nothing is removed from `_tournaments`, so its size plus one is an unused number: the
        // third tournament becomes "tournament_3". Removing tournaments would need another source
        // of numbers. The board takes the same id.
        data.set_tournament_id("tournament_" + std::to_string(_tournaments.size() + 1));
        data.set_tournament_leaderboard_id(data.tournament_id());
        data.set_tournament_type(TOURNAMENT_TYPE_USER_GENERATED);
        data.set_tournament_hash(MakeHash());
        data.set_is_password_protected(!request.password().empty());
        data.set_owner_user_id(caller);
        // In whole seconds, as the backend keeps its times.
        TournamentSettings& settings = *data.mutable_settings();
        // The division drops the milliseconds, so a tournament created at 5999 starts at second 5.
        // The fraction of the requested duration is dropped likewise.
        settings.mutable_starts_on()->set_seconds(Now() / 1000);
        settings.mutable_duration()->set_seconds(request.duration().seconds());
        // The text as it was sent, so no properties stay an empty text here and do not turn into
        // "{}".
        settings.set_properties(request.properties());
        *settings.mutable_play_limit() = request.play_limit();
        settings.set_participants_limit(request.participants_limit());
        tournament.password = request.password();

        // The tournament is moved into the store and viewed from there. `data` and `settings`
        // refer into the local one and must not be used after that.
        ClientCreateTournamentResponse response;
        *response.mutable_tournament() = View(_tournaments.emplace_back(std::move(tournament)), caller);
        return response;
    }

    // Counts a play and records its value in one step. The answer carries either the limit that
    // was reached or the outcome of the recording, and in both cases the tournament as it then
    // stands.
    ClientPostTournamentResultResponse PostResult(const ClientPostTournamentResultRequest& request, const Call& call)
    {
        const std::string caller = _sign_ins.Authenticate(call, request.context());
        Tournament& tournament = FindOpen(request.tournament_id(), request.password());

        ClientPostTournamentResultResponse response;
        // NONE means that the play was counted. The play stays counted even if the value then does
        // not beat the player's best.
        PostTournamentResultType result = Play(tournament, caller);
        if (result == POST_TOURNAMENT_RESULT_TYPE_NONE)
            result = Record(tournament, caller, request.value());
        response.set_result_type(result);
        *response.mutable_tournament() = View(tournament, caller);
        return response;
    }

    // The first half of a play in two steps: the play is counted here, before its result is known,
    // and `PostAttemptResult` later brings the value. An attempt that is never completed still
    // uses up a play.
    ClientPostTournamentAttemptIncrementResponse PostAttempt(const ClientPostTournamentAttemptIncrementRequest& request,
                                                             const Call& call)
    {
        const std::string caller = _sign_ins.Authenticate(call, request.context());
        Tournament& tournament = FindOpen(request.tournament_id(), request.password());

        ClientPostTournamentAttemptIncrementResponse response;
        const PostTournamentResultType result = Play(tournament, caller);
        if (result == POST_TOURNAMENT_RESULT_TYPE_NONE)
        {
            // A key is issued only for a counted play, and remembers the tournament and the
            // player, so the second step needs neither the tournament's id nor its password.
            const std::string key = _sign_ins.IssueSecret("attempt");
            _attempts[key] = {tournament.data.tournament_id(), caller};
            response.set_attempt_key(key);
        }
        // `Play` reports success as NONE, which is turned into OK for the answer; a reached limit
        // passes through unchanged.
        response.set_result_type(result == POST_TOURNAMENT_RESULT_TYPE_NONE ? POST_TOURNAMENT_RESULT_TYPE_OK : result);
        *response.mutable_tournament() = View(tournament, caller);
        return response;
    }

    /// A key serves its player once.
    ClientPostTournamentAttemptResultResponse PostAttemptResult(const ClientPostTournamentAttemptResultRequest& request,
                                                                const Call& call)
    {
        const std::string caller = _sign_ins.Authenticate(call, request.context());
        const auto attempt = _attempts.find(request.attempt_key());
        // A key that belongs to another player gets the same refusal as an unknown one.
        if (attempt == _attempts.end() || attempt->second.user_id != caller)
            throw Refusal(VIX_TOURNAMENT_INVALID_ATTEMPT_KEY, "No such attempt of the player's.");
        Tournament& tournament = Find(attempt->second.tournament_id);
        if (tournament.IsFinished())
            throw Refusal(VIX_TOURNAMENT_FINISHED, "The tournament has finished.");
        // Erased only after the checks, so a refused request does not use up the key. `attempt` is
        // invalid from here on, but `tournament` refers into `_tournaments` and stays good. `Play`
        // is not called, since the attempt was counted when its key was issued.
        _attempts.erase(attempt);

        ClientPostTournamentAttemptResultResponse response;
        response.set_result_type(Record(tournament, caller, request.value()));
        *response.mutable_tournament() = View(tournament, caller);
        return response;
    }

private:
    // What an attempt key stands for: the tournament in which the play was counted, and the one
    // player who may complete it.
    struct Attempt
    {
        std::string tournament_id;
        std::string user_id;
    };

    // Searches all tournaments by id and refuses an unknown one, so callers get a valid reference
    // without a check of their own.
    Tournament& Find(const std::string& id)
    {
        const auto found =
            std::ranges::find(_tournaments, id, [](const Tournament& it) { return it.data.tournament_id(); });
        if (found == _tournaments.end())
            throw Refusal(VIX_TOURNAMENT_NOT_FOUND, "No such tournament.");
        return *found;
    }

    /// One that the password admits to, and that runs.
    Tournament& FindOpen(const std::string& id, const std::string& password)
    {
        Tournament& tournament = Find(id);
        // A tournament without a password holds an empty one, so it admits only requests whose
        // password is empty too. This is checked first: a wrong password is reported even for a
        // finished tournament.
        if (password != tournament.password)
            throw Refusal(VIX_TOURNAMENT_INCORRECT_PASSWORD, "The password is not the tournament's.");
        if (tournament.IsFinished())
            throw Refusal(VIX_TOURNAMENT_FINISHED, "The tournament has finished.");
        return tournament;
    }

    /// Counts a play of the player, if the limits allow it; otherwise the limit that is reached.
    static PostTournamentResultType Play(Tournament& tournament, const std::string& player)
    {
        const TournamentSettings& settings = tournament.data.settings();
        // The participants limit concerns newcomers only. With a limit of 2 and two players in, a
        // third is refused while the first two may go on; a limit of zero or less is off.
        const bool is_new = !tournament.plays.contains(player);
        if (is_new && settings.participants_limit() > 0 &&
            std::cmp_greater_equal(tournament.plays.size(), settings.participants_limit()))
            return POST_TOURNAMENT_RESULT_TYPE_PARTICIPANTS_LIMIT_REACHED;

        // A player whose play the limit refuses does not take part.
        static const std::vector<int64_t> NONE;
        // Looked up with `find`, because `operator[]` would add the player and so raise the number
        // of participants even if the play is refused below.
        const auto known = tournament.plays.find(player);
        const std::vector<int64_t>& plays = known == tournament.plays.end() ? NONE : known->second;
        const int64_t now = Now();
        // The day limit counts the plays of the current day, other types all plays. A play at
        // 86399999 falls on day 0 and one at 86400000 on day 1, so the count starts anew at
        // midnight UTC and not 24 hours after a play.
        const auto counted =
            settings.play_limit().limit_type() == TOURNAMENT_PLAY_LIMIT_TYPE_DAY
                ? std::ranges::count_if(plays, [&](int64_t at) { return at / MS_PER_DAY == now / MS_PER_DAY; })
                : static_cast<std::ptrdiff_t>(plays.size());
        // Compares the plays before this one: with a limit of 3, the third play finds 2 and
        // passes, the fourth finds 3 and is refused.
        if (settings.play_limit().limit_type() != TOURNAMENT_PLAY_LIMIT_TYPE_NONE &&
            counted >= settings.play_limit().limit_value())
            return POST_TOURNAMENT_RESULT_TYPE_LIMIT_REACHED;
        // The first play creates the player's entry here, which is what makes the player a
        // participant.
        tournament.plays[player].push_back(now);
        return POST_TOURNAMENT_RESULT_TYPE_NONE;
    }

    /// The player's best value stays on the board.
    PostTournamentResultType Record(const Tournament& tournament, const std::string& player, double value)
    {
        LeaderboardStore::Board& board = _boards.Find(tournament.data.tournament_leaderboard_id());
        // A player without an entry has the value written whatever it is. Otherwise only a higher
        // one replaces the old: against a 50, both 40 and 50 give OK and leave the board alone,
        // while 51 gives UPDATED.
        const auto entry = std::ranges::find(board, player, &LeaderboardEntry::user_id);
        if (entry != board.end() && entry->rating() >= value)
            return POST_TOURNAMENT_RESULT_TYPE_OK;
        UpdateEntry update;
        update.set_value(value);
        LeaderboardStore::Write(board, player, update);
        return POST_TOURNAMENT_RESULT_TYPE_UPDATED;
    }

    /// The tournament as `caller` sees it.
    ClientTournamentData View(const Tournament& tournament, const std::string& caller)
    {
        // A copy, so that one caller's entry and the current standing never get into the stored
        // tournament.
        ClientTournamentData data = tournament.data;
        // The condition picks the entries at position 1 for the winner shown below; the caller's
        // own entry comes separately, as the self data. Where either is absent, its field stays
        // unset.
        const LeaderboardData board = _boards.Read(data.tournament_leaderboard_id(), caller,
                                                   [](const LeaderboardEntry& entry) { return entry.position() == 1; });
        data.mutable_public_data()->set_total_count(board.total_count());
        if (!board.entries().empty())
            *data.mutable_public_data()->mutable_top1() = board.entries(0);
        if (board.has_self_data())
            *data.mutable_leaderboard_entry() = board.self_data();
        return data;
    }

    // Returns the matches in the order of creation. The pointers refer to the stored tournaments,
    // and appending to a deque does not move its elements.
    std::vector<const Tournament*> Select(const std::function<bool(const Tournament&)>& is_wanted) const
    {
        std::vector<const Tournament*> selected;
        for (const Tournament& tournament : _tournaments)
        {
            if (is_wanted(tournament))
                selected.push_back(&tournament);
        }
        return selected;
    }

    /// Positions count from 1.
    template <class Response>
    void AddPage(Response& response, const std::string& caller, const std::vector<const Tournament*>& order,
                 int32_t start_position, int32_t results_count)
    {
        // A start below 1 is taken as 1. With a start of 11 and a count of 10 among 25 matches,
        // `first` is 10 and the indexes 10 to 19 are added.
        const auto first = static_cast<std::size_t>(std::max(start_position, 1) - 1);
        for (std::size_t index = first; index < order.size() && index - first < std::size_t(std::max(results_count, 0));
             ++index)
            *response.add_tournaments() = View(*order[index], caller);
        // The number of all matches, not of those on the page, so a page that is empty or past the
        // end still tells how many there are.
        response.set_total_count(static_cast<int32_t>(order.size()));
    }

    std::string MakeHash()
    {
        constexpr std::string_view DIGITS = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ";
        std::uniform_int_distribution<std::size_t> digit(0, DIGITS.size() - 1);
        std::string hash;
        while (hash.size() < HASH_SIZE)
            hash += DIGITS[digit(_random)];
        return hash;
    }

    SignIns& _sign_ins;
    LeaderboardStore& _boards;
    /// In the order of creation. A deque, as views point into it.
    std::deque<Tournament> _tournaments;
    // The attempts still to be completed, by their keys. `PostAttempt` adds them and
    // `PostAttemptResult` removes them.
    std::map<std::string, Attempt> _attempts;
    std::mt19937 _random{std::random_device()()};
};

} // namespace

void AddVixTournamentsService(Router& router, World& world)
{
    // The handlers share this one service, so a tournament created through one route is found
    // through the others. Each bound handler holds its own shared pointer, which keeps the service
    // alive after this function returns.
    const auto service = std::make_shared<VixTournaments>(world);
    router.Add(VixTournamentsApi::ClientGetTournaments, std::bind_front(&VixTournaments::Get, service));
    router.Add(VixTournamentsApi::ClientGetTournamentsSorted, std::bind_front(&VixTournaments::GetSorted, service));
    router.Add(VixTournamentsApi::ClientGetTournamentsByHash, std::bind_front(&VixTournaments::GetByHash, service));
    router.Add(VixTournamentsApi::ClientGetCreatedTournaments, std::bind_front(&VixTournaments::GetCreated, service));
    router.Add(VixTournamentsApi::ClientCreateTournament, std::bind_front(&VixTournaments::Create, service));
    router.Add(VixTournamentsApi::ClientPostTournamentResult, std::bind_front(&VixTournaments::PostResult, service));
    router.Add(VixTournamentsApi::ClientPostTournamentAttemptIncrement,
               std::bind_front(&VixTournaments::PostAttempt, service));
    router.Add(VixTournamentsApi::ClientPostTournamentAttemptResult,
               std::bind_front(&VixTournaments::PostAttemptResult, service));
}

} // namespace LocalBackend
