// The exports of velda5/challenges.h.

#include "velda5/challenges.h"

#include "exports/callbacks.h"
#include "exports/guard.h"
#include "quill_session/component_challenges/quill_session_component_challenges.h"
#include "quill_session/component_challenges/quill_session_component_challenges_server.h"
#include "quill_session/quill_auth_session_client.h"
#include "quill_session/quill_auth_session_server.h"

using namespace Quill;
using namespace vldv::converter;

namespace {

void FromCppMilestone(uint64_t& record, const uint64_t& milestone)
{
    record = milestone;
}

void FromCppCounter(velda5_challenges_counter& record, const quill_challenges_counter& counter)
{
    FromCpp(&record.challenge_counter_id, counter.challenge_counter_id);
    FromCppArray({&record.milestones, &record.milestones_count}, counter.milestones, FromCppMilestone);
    record.value = counter.value;
    record.goal = counter.goal;
}

void ReleaseCounter(velda5_challenges_counter& record)
{
    FreeCString(&record.challenge_counter_id);
    FreeStorage(record.milestones);
}

void FromCppChallenge(velda5_challenges_challenge& record, const quill_challenges_challenge& challenge)
{
    FromCpp(&record.challenge_id, challenge.challenge_id);
    FromCpp(&record.definition, challenge.definition);
    record.type = challenge.type;
    record.state = challenge.state;
    record.slot = challenge.slot;
    record.tick = challenge.tick;
    FromCppArray({&record.counters, &record.counters_count}, challenge.counters, FromCppCounter);
}

void ReleaseChallenge(velda5_challenges_challenge& record)
{
    FreeCString(&record.challenge_id);
    FreeCString(&record.definition);
    ReleaseArray(record.counters, record.counters_count, ReleaseCounter);
}

void FromCppDailySlot(velda5_challenges_daily_slot_info& record, const quill_challenges_daily_slot_info& slot)
{
    record.available_recharge_count = slot.available_recharge_count;
    record.remaining_cooldown_sec = slot.remaining_cooldown_sec;
}

void ReleaseStatusFields(velda5_challenges_client_status& record)
{
    ReleaseArray(record.challenges, record.challenges_count, ReleaseChallenge);
    FreeStorage(record.daily_slot_info);
}

velda5_challenges_client_status* MakeStatus(const quill_challenges_client_status& status)
{
    return MakeRecord<velda5_challenges_client_status>(
        [&](velda5_challenges_client_status& record) {
            FromCppArray({&record.challenges, &record.challenges_count}, status.challenges, FromCppChallenge);
            record.current_tick = status.current_tick;
            record.current_tick_expiration_sec = status.current_tick_expiration_sec;
            FromCppArray({&record.daily_slot_info, &record.daily_slot_info_count}, status.daily_slot_info,
                         FromCppDailySlot);
        },
        ReleaseStatusFields);
}

/// The game gets a status even after a failure. If there is no memory for it, the game is told so, with an empty one
/// when there is memory for that.
ChallengesCallback MakeStatusThunk(velda5_session* client, void* context, velda5_challenges_get_callback callback)
{
    if (!callback)
        return nullptr;
    return [=](const Error& error, const quill_challenges_client_status& status) {
        if (velda5_challenges_client_status* record = MakeStatus(status))
            return callback(client, context, error.NormalizedCode(), record);
        callback(client, context, OutOfMemory().code, MakeStatus({}));
    };
}

quill_challenges_event ToCppEvent(const velda5_challenges_event& event)
{
    return {ToCppString(event.name),
            ToCppArray(event.attributes, event.attributes_count, ToCppStringPair<velda5_challenges_event_attribute>)};
}

quill_challenges_user_events ToCppUserEvents(const velda5_challenges_user_events& record)
{
    return {ToCppString(record.user_id), ToCppArray(record.events, record.events_count, ToCppEvent)};
}

} // namespace

uint32_t velda5_challenges_get(velda5_session* client, void* context, velda5_challenges_get_callback callback)
{
    return GuardSession(Client{client}, [&](AuthSessionClient& session) {
        return session.GetChallenges().GetChallenges(MakeStatusThunk(client, context, callback));
    });
}

void velda5_challenges_client_status_release(velda5_challenges_client_status* status)
{
    Guard([&] { ReleaseRecord(status, ReleaseStatusFields); });
}

uint32_t velda5_server_challenges_register_users(const char* const* user_ids, uint64_t count)
{
    return GuardSession(&ApiRegistry::server, [&](AuthSessionServer& session) {
        return session.GetChallenges().RegisterUsers(ToCppArray(user_ids, count, ToCppString));
    });
}

uint32_t velda5_server_challenges_remove_users(const char* const* user_ids, uint64_t count)
{
    return GuardSession(&ApiRegistry::server, [&](AuthSessionServer& session) {
        return session.GetChallenges().RemoveUsers(ToCppArray(user_ids, count, ToCppString));
    });
}

uint32_t velda5_server_challenges_submit_user_event(const velda5_challenges_user_events* user_events, uint64_t count)
{
    return GuardSession(&ApiRegistry::server, [&](AuthSessionServer& session) {
        return session.GetChallenges().SubmitUserEvent(ToCppArray(user_events, count, ToCppUserEvents));
    });
}
