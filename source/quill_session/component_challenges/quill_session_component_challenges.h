// A player's challenges, read in one call with the configuration context of the session's layers. There is no cache.

#pragma once

#include "quill_session/service_client.h"

#include <cstdint>
#include <string>

namespace Quill {

class GameConfigurationComponent;

struct quill_challenges_counter
{
    std::string challenge_counter_id;
    Vector<uint64_t> milestones;
    uint64_t value = 0;
    uint64_t goal = 0;
};

/// `type` and `state` are the backend's numbers, also those that no name is known for.
struct quill_challenges_challenge
{
    std::string challenge_id;
    std::string definition;
    uint32_t type = 0;
    uint32_t state = 0;
    int32_t slot = 0;
    uint32_t tick = 0;
    Vector<quill_challenges_counter> counters;
};

struct quill_challenges_daily_slot_info
{
    int32_t available_recharge_count = 0;
    int32_t remaining_cooldown_sec = 0;
};

/// In the backend's order throughout.
struct quill_challenges_client_status
{
    Vector<quill_challenges_challenge> challenges;
    uint64_t current_tick = 0;
    uint64_t current_tick_expiration_sec = 0;
    Vector<quill_challenges_daily_slot_info> daily_slot_info;
};

/// After a failure the status is empty.
using ChallengesCallback = ResultCallback<quill_challenges_client_status>;

class ChallengesService final : public ServiceClient
{
public:
    /// The layers' component belongs to the same session and outlives this one.
    ChallengesService(AuthSessionUser& owner, const GameConfigurationComponent& layers);

    /// Never fetches the layers: the game has them fetched first. The completion runs if and only if this answers
    /// SUCCESS.
    ///
    /// @retval SDK_NO_SERVICE_ENDPOINT  The session is not online, or has no endpoint for the service.
    /// @retval SDK_INVALID_STATE        The configuration layers are not ready.
    ErrorCode GetChallenges(ChallengesCallback done);

private:
    const GameConfigurationComponent& _layers;
};

} // namespace Quill
