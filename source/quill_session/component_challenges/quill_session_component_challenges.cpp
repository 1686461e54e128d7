// The client's read of its player's challenges.

#include "quill_session/component_challenges/quill_session_component_challenges.h"

#include "Challenges/ChallengesService.stub.h"
#include "quill_session/component_game_configuration/quill_session_component_game_configuration.h"

namespace Quill {

using namespace Velda::Api::Challenges;

namespace {

quill_challenges_counter ToChallengesCounter(const ChallengeCounter& counter)
{
    // Designators must follow the struct's declaration order, or the code does not compile. The
    // lambda passes each milestone through unchanged, as they are plain numbers.
    return {.challenge_counter_id = counter.challenge_counter_id(),
            .milestones = ToVector(counter.milestones(), [](uint64_t milestone) { return milestone; }),
            .value = counter.value(),
            .goal = counter.goal()};
}

quill_challenges_challenge ToChallengesChallenge(const Challenge& challenge)
{
    // The casts keep the enum's number whatever it is, so no value is rejected or mapped here.
    return {.challenge_id = challenge.challenge_id(),
            .definition = challenge.definition(),
            .type = static_cast<uint32_t>(challenge.type()),
            .state = static_cast<uint32_t>(challenge.state()),
            .slot = challenge.slot(),
            .tick = challenge.tick(),
            .counters = ToVector(challenge.counters(), ToChallengesCounter)};
}

quill_challenges_daily_slot_info ToDailySlotInfo(const ChallengeDailySlotInfo& slot)
{
    // This is filled by position, and both fields are int32_t: swapping them in the struct would
    // still compile and exchange the two values.
    return {slot.available_recharge_count(), slot.remaining_cooldown_sec()};
}

quill_challenges_client_status ToClientStatus(const GetChallengesResponse& response)
{
    // An answer without this message gives protobuf's default instance, so the status then has
    // empty lists and zero ticks.
    const UserChallengesInfo& info = response.user_challenges_info();
    return {.challenges = ToVector(info.challenges(), ToChallengesChallenge),
            .current_tick = info.current_tick(),
            .current_tick_expiration_sec = info.current_tick_expiration_sec(),
            .daily_slot_info = ToVector(info.daily_slot_info(), ToDailySlotInfo)};
}

} // namespace

ChallengesService::ChallengesService(AuthSessionUser& owner, const GameConfigurationComponent& layers)
    : ServiceClient(owner, ChallengesApi::SERVICE_NAME), _layers(layers)
{}

ErrorCode ChallengesService::GetChallenges(ChallengesCallback done)
{
    const auto channel = GetChannel();
    // The endpoint is checked before the layers, so a session that lacks both answers
    // SDK_NO_SERVICE_ENDPOINT.
    if (!channel)
        return SDK_NO_SERVICE_ENDPOINT;
    if (!_layers.IsReady())
        return SDK_INVALID_STATE;

    GetChallengesRequest request;
    *request.mutable_context() = GetUserContext();
    *request.mutable_configuration_context() = _layers.GetCachedContext();
    // The callback is moved away only here, after both refusals. SUCCESS therefore means that the
    // call was handed over, not that the backend has answered.
    Call(*channel, ChallengesApi::GetChallenges, request, Deliver(std::move(done), ToClientStatus));
    return SUCCESS;
}

} // namespace Quill
