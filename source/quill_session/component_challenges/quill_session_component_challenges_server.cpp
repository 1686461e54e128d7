// The game server's challenge tracking: registered players, event matching and batched submission.

#include "quill_session/component_challenges/quill_session_component_challenges_server.h"

#include "Challenges/ChallengesService.stub.h"
#include "http_client/http_request_grpc.h"
#include "quill_data_types/quill_time.h"
#include "quill_os/quill_clock.h"
#include "quill_os/quill_os.h"

#include <algorithm>

namespace Quill {

using namespace Velda::Api::Challenges;

namespace {

/// All comparisons are exact. Each filter item reads the event's first attribute of its name.
bool EventMatches(const ChallengeEvent& definition, const quill_challenges_event& event)
{
    if (event.name != definition.event_name())
        return false;
    // A definition without filter items matches on the event's name alone, as all_of is true for
    // an empty range.
    return std::ranges::all_of(definition.event_filter(), [&](const ChallengeCounterFilterItem& item) {
        const auto attribute =
            std::ranges::find(event.attributes, item.name(), &std::pair<std::string, std::string>::first);
        // A missing attribute fails the item, even for NOT_EQUAL: a filter "mode is not ranked"
        // does not match an event that has no mode at all.
        if (attribute == event.attributes.end())
            return false;
        switch (item.operation())
        {
        case CHALLENGE_COUNTER_FILTER_OPERATION_TYPE_EQUAL:
            return attribute->second == item.value();
        case CHALLENGE_COUNTER_FILTER_OPERATION_TYPE_NOT_EQUAL:
            return attribute->second != item.value();
        // An operation not handled above fails its item, and with it the whole definition.
        default:
            return false;
        }
    });
}

} // namespace

ServerChallengesService::ServerChallengesService(AuthSessionServer& owner)
    : ServerServiceClient(owner, ChallengesApi::SERVICE_NAME)
{}

// What the game reaches

ErrorCode ServerChallengesService::RegisterUsers(const Texts& user_ids)
{
    for (const std::string& user_id : user_ids)
    {
        // The emptiness test comes first, so an empty id is never inserted. A new entry starts
        // unfetched, which is what makes FetchCounters() ask for it.
        if (user_id.empty() || !registeredUsers.try_emplace(user_id).second)
            return SDK_INVALID_PARAMETER;
    }
    return SUCCESS;
}

ErrorCode ServerChallengesService::RemoveUsers(const Texts& user_ids)
{
    for (const std::string& user_id : user_ids)
    {
        if (user_id.empty() || registeredUsers.erase(user_id) == 0)
            return SDK_INVALID_PARAMETER;
    }
    return SUCCESS;
}

ErrorCode ServerChallengesService::SubmitUserEvent(const Vector<quill_challenges_user_events>& records)
{
    for (const quill_challenges_user_events& record : records)
    {
        const auto user = registeredUsers.find(record.user_id);
        if (user == registeredUsers.end())
            continue;
        // The list is empty until OnServerGetChallenges() fills it, so the loop then does nothing.
        for (const ChallengeCounterWithEvents& counter : user->second.counters)
        {
            for (const ChallengeEvent& definition : counter.events())
            {
                // Each matching pair of definition and event gives one operation. A counter with
                // two definitions that both match three events gets six, those of the first
                // definition before those of the second.
                for (const quill_challenges_event& event : record.events)
                {
                    if (EventMatches(definition, event))
                        AddOperation(record.user_id, counter.challenge_counter_id(), definition);
                }
            }
        }
    }
    return SUCCESS;
}

void ServerChallengesService::AddOperation(const std::string& user_id, const std::string& counter_id,
                                           const ChallengeEvent& definition)
{
    auto list = std::ranges::find(pendingOperations, user_id, &ChallengeOperationList::user_id);
    if (list == pendingOperations.end())
    {
        pendingOperations.Add()->set_user_id(user_id);
        // Add() may move the array that the iterators point into, so the iterator is taken afresh.
        // The new list is the last one.
        list = std::prev(pendingOperations.end());
    }
    ChallengeCounterOperation& operation = *list->add_operations();
    operation.set_challenge_counter_id(counter_id);
    // Type and value come from the definition, never from the event. A definition with value 5
    // that matches three times adds three operations of 5, not one of 15.
    operation.set_operation_type(definition.operation());
    operation.set_value(definition.value());
}

// The session's hooks

void ServerChallengesService::Initialize()
{
    // Reset() zeroes lastSubmitTick, so the clock has to be read after it.
    Reset();
    lastSubmitTick = OsGetTickCount();
}

void ServerChallengesService::Update()
{
    if (!IsSessionOnline())
        return;
    // A connection after a reset has its period too.
    if (lastSubmitTick == 0)
        lastSubmitTick = OsGetTickCount();
    const auto channel = GetChannel();
    if (!channel)
        return;

    // One fetch runs at a time. Users registered while it is in flight are asked for together once
    // it is over.
    if (!RequestTable::IsPending(fetchCallTag))
        FetchCounters(*channel);
    if (!RequestTable::IsPending(submitCallTag) && IsSubmissionDue())
        SubmitCounters(false);
}

void ServerChallengesService::FlushAndReset()
{
    // This has to come before Reset(), which clears the pending operations. It does not wait for
    // an earlier submission that is still in flight.
    SubmitCounters(true);
    Reset();
}

void ServerChallengesService::Terminate()
{
    Reset();
}

void ServerChallengesService::Reset()
{
    // The flush criteria and the call tags are left alone: settings from the last answer stay in
    // force, and a call still in flight keeps holding back the next of its kind.
    registeredUsers.clear();
    pendingOperations.Clear();
    lastSubmitTick = 0;
}

// Fetching the counters

void ServerChallengesService::FetchCounters(const Channel& channel)
{
    Texts requested;
    for (const auto& [user_id, user] : registeredUsers)
    {
        if (!user.fetched)
            requested.push_back(user_id);
    }
    if (requested.empty())
        return;

    ServerGetChallengesRequest request;
    *request.mutable_context() = GetServerContext();
    for (const std::string& user_id : requested)
        request.add_user_ids(user_id);
    // After a failure the users stay unfetched, and a later tick asks for them again.
    auto on_answer = [this, requested](const ServerGetChallengesResponse& response) {
        // The ids are captured by copy, as the local list is gone when the answer arrives.
        OnServerGetChallenges(requested, response);
    };
    fetchCallTag = Call(channel, ChallengesApi::ServerGetChallenges, request, {std::move(on_answer), nullptr});
}

void ServerChallengesService::OnServerGetChallenges(const Texts& requested, const ServerGetChallengesResponse& response)
{
    // Users removed meanwhile, and others that the backend names, are not registered by an answer.
    for (const std::string& user_id : requested)
    {
        // Requested users count as fetched even if the answer has no counters for them. Otherwise
        // they would be requested again after each answer.
        if (const auto user = registeredUsers.find(user_id); user != registeredUsers.end())
            user->second.fetched = true;
    }
    for (const PerUserChallengeCounter& per_user : response.per_user_challenge_counters())
    {
        // The user's former counters are replaced as a whole, not merged.
        if (const auto user = registeredUsers.find(per_user.user_id()); user != registeredUsers.end())
            user->second.counters = per_user.challenge_counters();
    }
    const ServerChallengesSettings& settings = response.server_challenges_settings();
    flushTimeCriteriaMs = SecondsToMs(settings.flush_time_criteria_sec());
    // A criterion of 0 makes any count due, even none; SubmitCounters() then returns at once while
    // nothing is pending.
    flushCountCriteria = settings.flush_count_criteria();
}

// Submitting the operations

bool ServerChallengesService::IsSubmissionDue() const
{
    int64_t count = 0;
    // Operations are counted, not users: with the initial criterion of 25, three users with 10, 10
    // and 5 pending operations make a batch due.
    for (const ChallengeOperationList& list : pendingOperations)
        count += list.operations_size();
    if (count >= flushCountCriteria)
        return true;
    const auto elapsed = static_cast<int64_t>(OsGetTickCount() - lastSubmitTick);
    // With lastSubmitTick at 0 the elapsed time would be the whole tick count, hence the first
    // test. With a last submission at 1000 and a period of 30000, the batch is due from tick
    // 31000.
    return lastSubmitTick != 0 && flushTimeCriteriaMs != 0 && elapsed >= flushTimeCriteriaMs;
}

void ServerChallengesService::SubmitCounters(bool forced)
{
    // Nothing is sent for an empty list, even when forced, and lastSubmitTick stays as it is.
    // After a quiet spell longer than the period, the first new operation is thus due at once.
    if (pendingOperations.empty())
        return;
    const auto channel = GetChannel(forced);
    if (!channel)
        return;

    ServerSubmitChallengeCountersRequest request;
    *request.mutable_context() = GetServerContext();
    // The id is made anew for each request built, so operations that stayed pending go out later
    // under another one.
    request.set_reference_id(OsCreateUuidString());
    *request.mutable_user_operations() = pendingOperations;
    request.set_is_last_update(forced);

    // A call that the request table had no slot for is over before Call() returns, and was never sent: its operations
    // stay pending, in order. One that was sent and fails is not repeated, as the backend may have applied it.
    submitCallTag = Call(*channel, ChallengesApi::ServerSubmitChallengeCounters, request, {});
    if (!RequestTable::IsPending(submitCallTag))
        return;
    // The request holds its own copy, so clearing the list takes nothing from it. Operations added
    // from now on belong to the next batch.
    pendingOperations.Clear();
    // The period runs from the start of a submission, not from its answer. The early returns above
    // skip this, so a batch that was due remains due on the next tick.
    lastSubmitTick = OsGetTickCount();
}

} // namespace Quill
