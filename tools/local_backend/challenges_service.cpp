// Challenges. Every player has the same challenges, from a small catalogue of the backend's own; what is each player's
// is the counters' values. A game server fetches its players' counters with the events that move them, and submits
// the operations that those events produced. A submission is applied once, however often it arrives.

#include "Challenges/ChallengesService.stub.h"
#include "Errors/ErrorCode.pb.h"
#include "local_backend/services.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace LocalBackend {

namespace {

using namespace Velda::Api::Challenges;
using namespace Velda::Api::Errors;

/// The criteria that a game server is given.
constexpr int64_t FLUSH_TIME_CRITERIA_SEC = 10;
constexpr int64_t FLUSH_COUNT_CRITERIA = 5;

// A player's values are kept by counter id alone, without the challenge, so an id must be unique
// across the whole catalogue. Two counters with the same id would share one value.
struct CounterDefinition
{
    std::string id;
    uint64_t goal = 0;
    std::vector<uint64_t> milestones;
    std::vector<ChallengeEvent> events;
};

// The catalogue fills these fields by position, so their order here must match the order there.
struct ChallengeDefinition
{
    std::string id;
    std::string definition;
    ChallengeType type = CHALLENGE_TYPE_NONE;
    int32_t slot = 0;
    std::vector<CounterDefinition> counters;
};

// Describes how a game event moves a counter. The description is only handed to game servers:
// nothing here evaluates it, and a submission carries finished operations instead. Without a
// filter, the event counts whatever its properties are.
ChallengeEvent EventOf(const std::string& name, ChallengeOperationType operation, uint64_t value,
                       const std::vector<ChallengeCounterFilterItem>& filter = {})
{
    ChallengeEvent event;
    event.set_event_name(name);
    event.set_operation(operation);
    event.set_value(value);
    for (const ChallengeCounterFilterItem& item : filter)
        *event.add_event_filter() = item;
    return event;
}

ChallengeCounterFilterItem FilterOf(const std::string& name, ChallengeCounterFilterOperationType operation,
                                    const std::string& value)
{
    ChallengeCounterFilterItem item;
    item.set_name(name);
    item.set_operation(operation);
    item.set_value(value);
    return item;
}

// Built on the first call and unchanged afterwards, so references into it stay valid. One event
// may move several counters: a kill with a knife raises "streak" but not "kills", and a death sets
// "streak" back to 0 while "kills" stays.
const std::vector<ChallengeDefinition>& Catalogue()
{
    static const std::vector<ChallengeDefinition> challenges{
        {"daily-winner",
         "win-three-matches",
         CHALLENGE_TYPE_DAILY,
         0,
         {{"wins",
           3,
           {1, 2},
           {EventOf("match_end", CHALLENGE_OPERTAION_TYPE_INCREASE, 1,
                    {FilterOf("result", CHALLENGE_COUNTER_FILTER_OPERATION_TYPE_EQUAL, "win")})}}}},
        {"sharpshooter",
         "kills-at-range",
         CHALLENGE_TYPE_STATIC,
         1,
         {{"kills",
           100,
           {10, 50},
           {EventOf("kill", CHALLENGE_OPERTAION_TYPE_INCREASE, 1,
                    {FilterOf("weapon", CHALLENGE_COUNTER_FILTER_OPERATION_TYPE_NOT_EQUAL, "knife")})}},
          {"streak",
           5,
           {},
           {EventOf("kill", CHALLENGE_OPERTAION_TYPE_INCREASE, 1),
            EventOf("death", CHALLENGE_OPERTAION_TYPE_RESET, 0)}}}},
    };
    return challenges;
}

/// Each counter's value, by counter id.
using Values = std::map<std::string, uint64_t>;

// Keeps the progress of all players in one place: Submit changes the values, and both Get and
// ServerGet read them against the catalogue. Completion is not stored but worked out at each read.
class Challenges
{
public:
    explicit Challenges(World& world) : _world(world) {}

    /// The request must carry the configuration context that was issued to the same sign-in.
    GetChallengesResponse Get(const GetChallengesRequest& request, const Call& call)
    {
        const std::string caller = _world.sign_ins.Authenticate(call, request.context());
        _world.sign_ins.Authenticate(call, _world.configurations.Check(request.configuration_context()));

        // A player seen for the first time gets an empty entry here, which reads as 0 for every
        // counter.
        const Values& values = _values[caller];
        GetChallengesResponse response;
        UserChallengesInfo& info = *response.mutable_user_challenges_info();
        for (const ChallengeDefinition& definition : Catalogue())
            *info.add_challenges() = ChallengeOf(definition, values);
        // The tick does not advance. It has to agree with the tick that ChallengeOf puts on each
        // challenge.
        info.set_current_tick(1);
        info.set_current_tick_expiration_sec(86400);
        info.add_daily_slot_info()->set_available_recharge_count(1);
        return response;
    }

    // Only the calling server is authenticated; the user ids are taken as they come. Each id gets
    // its own entry in the order of the request, also when it is repeated, and a user without
    // progress gets zeros. The counters of all challenges form one flat list, so each user has
    // three: "wins", "kills" and "streak".
    ServerGetChallengesResponse ServerGet(const ServerGetChallengesRequest& request, const Call& call)
    {
        _world.sign_ins.Authenticate(call, request.context());

        ServerGetChallengesResponse response;
        for (const std::string& user_id : request.user_ids())
        {
            PerUserChallengeCounter& per_user = *response.add_per_user_challenge_counters();
            per_user.set_user_id(user_id);
            const Values& values = _values[user_id];
            for (const ChallengeDefinition& definition : Catalogue())
            {
                for (const CounterDefinition& counter : definition.counters)
                    *per_user.add_challenge_counters() = CounterWithEventsOf(counter, values);
            }
        }
        ServerChallengesSettings& settings = *response.mutable_server_challenges_settings();
        settings.set_flush_time_criteria_sec(FLUSH_TIME_CRITERIA_SEC);
        settings.set_flush_count_criteria(FLUSH_COUNT_CRITERIA);
        return response;
    }

    /// A user with an operation on a counter that the catalogue has not got is named in the answer, and none of that
    /// user's operations is applied.
    ServerSubmitChallengeCountersResponse Submit(const ServerSubmitChallengeCountersRequest& request, const Call& call)
    {
        _world.sign_ins.Authenticate(call, request.context());
        // Without this check, all submissions that lack an id would pass for the same one, and
        // only the first would be applied.
        if (request.reference_id().empty())
            throw Refusal(INVALID_ARGUMENT, "A submission has a reference id.");

        ServerSubmitChallengeCountersResponse response;
        // The id is recorded before any operation is applied, and stays recorded even if every
        // user fails. A repeat changes nothing and gets an empty answer, which names no failed
        // users.
        if (!_applied.insert(request.reference_id()).second)
            return response;
        for (const ChallengeOperationList& list : request.user_operations())
        {
            // The operations work on a copy, which replaces the stored values only if all of them
            // succeed. With "wins" at 1, a list that adds 1 to "wins" and then 1 to an unknown
            // counter brings the copy to 2 and fails, so the stored value stays 1. Other users in
            // the submission are not affected. A second list for the same user starts from what
            // the first one left.
            Values values = _values[list.user_id()];
            const bool is_applied = std::ranges::all_of(
                list.operations(), [&](const ChallengeCounterOperation& op) { return Apply(values, op); });
            if (is_applied)
                _values[list.user_id()] = std::move(values);
            else
                response.add_failed_user_ids(list.user_id());
        }
        return response;
    }

private:
    static bool IsKnownCounter(const std::string& counter_id)
    {
        return std::ranges::any_of(Catalogue(), [&](const ChallengeDefinition& definition) {
            return std::ranges::count(definition.counters, counter_id, &CounterDefinition::id) > 0;
        });
    }

    // Returns false for an unknown counter or an operation type not handled below, which makes
    // Submit discard the user's whole list. The counter is checked first because the lookup after
    // it would create an entry for any id.
    static bool Apply(Values& values, const ChallengeCounterOperation& operation)
    {
        if (!IsKnownCounter(operation.challenge_counter_id()))
            return false;
        uint64_t& value = values[operation.challenge_counter_id()];
        switch (operation.operation_type())
        {
        case CHALLENGE_OPERTAION_TYPE_INCREASE:
            // Stops at the largest value instead of wrapping round to a small one: at UINT64_MAX -
            // 2, adding 5 gives UINT64_MAX. The goal is no limit, so "wins" can go past 3.
            value = operation.value() > UINT64_MAX - value ? UINT64_MAX : value + operation.value();
            return true;
        case CHALLENGE_OPERTAION_TYPE_RESET:
            value = 0;
            return true;
        case CHALLENGE_OPERTAION_TYPE_NONE:
            return true;
        default:
            return false;
        }
    }

    // Uses find because operator[] cannot be used on a const map. A counter that was never moved
    // has no entry and counts as 0.
    static uint64_t ValueOf(const Values& values, const std::string& counter_id)
    {
        const auto found = values.find(counter_id);
        return found == values.end() ? 0 : found->second;
    }

    /// Completed once every counter has reached its goal.
    static Challenge ChallengeOf(const ChallengeDefinition& definition, const Values& values)
    {
        Challenge challenge;
        challenge.set_challenge_id(definition.id);
        challenge.set_definition(definition.definition);
        challenge.set_type(definition.type);
        challenge.set_slot(definition.slot);
        challenge.set_tick(1);
        // Starts as true, and one counter below its goal turns it false for good. With "kills" at
        // 120 of 100 and "streak" at 4 of 5, "sharpshooter" is not completed.
        bool is_completed = true;
        for (const CounterDefinition& counter : definition.counters)
        {
            ChallengeCounter& progress = *challenge.add_counters();
            progress.set_challenge_counter_id(counter.id);
            progress.set_value(ValueOf(values, counter.id));
            progress.set_goal(counter.goal);
            for (const uint64_t milestone : counter.milestones)
                progress.add_milestones(milestone);
            is_completed = is_completed && progress.value() >= progress.goal();
        }
        // Since the state follows the current values, a completed "sharpshooter" becomes active
        // again when a death resets "streak".
        challenge.set_state(is_completed ? CHALLENGE_STATE_COMPLETED : CHALLENGE_STATE_ACTIVATED);
        return challenge;
    }

    // The game server's view of a counter: unlike ChallengeOf, it includes the events, from which
    // the server works out the operations to submit.
    static ChallengeCounterWithEvents CounterWithEventsOf(const CounterDefinition& counter, const Values& values)
    {
        ChallengeCounterWithEvents with_events;
        with_events.set_challenge_counter_id(counter.id);
        for (const ChallengeEvent& event : counter.events)
            *with_events.add_events() = event;
        with_events.set_value(ValueOf(values, counter.id));
        with_events.set_goal(counter.goal);
        for (const uint64_t milestone : counter.milestones)
            with_events.add_milestones(milestone);
        return with_events;
    }

    World& _world;
    // By user id. Players and game servers reach the same entry, so what a server submits for a
    // user shows in that user's next Get.
    std::map<std::string, Values> _values;
    /// The reference ids of the submissions that have been applied.
    std::set<std::string> _applied;
};

} // namespace

void AddChallengesService(Router& router, World& world)
{
    // The three handlers share this one object, and with it the values and the applied ids. It
    // lives as long as one of them does.
    const auto service = std::make_shared<Challenges>(world);
    router.Add(ChallengesApi::GetChallenges, std::bind_front(&Challenges::Get, service));
    router.Add(ChallengesApi::ServerGetChallenges, std::bind_front(&Challenges::ServerGet, service));
    router.Add(ChallengesApi::ServerSubmitChallengeCounters, std::bind_front(&Challenges::Submit, service));
}

} // namespace LocalBackend
