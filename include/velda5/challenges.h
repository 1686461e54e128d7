/* Challenges: a player reads their challenges, and a dedicated server moves its players' counters.
 *
 * On the server the game registers the players that it hosts and reports their gameplay events by name, with text
 * attributes. The library fetches each registered player's counters with the events that move them, turns every
 * matching event into a counter operation, and submits the operations in batches, as often as the backend asks; the
 * last batch goes out as the server disconnects. Events of a player whose counters have not arrived yet count for
 * nothing. The server functions act on the game server's session and take no handle. */

#ifndef VELDA5_CHALLENGES_H
#define VELDA5_CHALLENGES_H

#include "api.h"
#include "session.h"

VELDA5_BEGIN_DECLS

/* The kinds of a challenge. Other numbers pass through as the backend sends them. */
#define VELDA5_CHALLENGE_TYPE_NONE 0u
#define VELDA5_CHALLENGE_TYPE_DAILY 1u
#define VELDA5_CHALLENGE_TYPE_STATIC 2u

/* Where a challenge stands. Other numbers pass through as well. */
#define VELDA5_CHALLENGE_STATE_NONE 0u
#define VELDA5_CHALLENGE_STATE_ACTIVATED 1u
#define VELDA5_CHALLENGE_STATE_COMPLETED 2u
#define VELDA5_CHALLENGE_STATE_EXPIRED 3u
#define VELDA5_CHALLENGE_STATE_REWARDED 4u

/** No text is null. */
typedef struct velda5_challenges_counter
{
    char* challenge_counter_id;
    /** Null when there are none. */
    uint64_t* milestones;
    uint64_t milestones_count;
    uint64_t value;
    uint64_t goal;
} velda5_challenges_counter;

/** No text is null. */
typedef struct velda5_challenges_challenge
{
    char* challenge_id;
    /** Names the definition that the challenge was made from. */
    char* definition;
    /** VELDA5_CHALLENGE_TYPE_ */
    uint32_t type;
    /** VELDA5_CHALLENGE_STATE_ */
    uint32_t state;
    int32_t slot;
    uint32_t tick;
    /** Null when there are none. */
    velda5_challenges_counter* counters;
    uint64_t counters_count;
} velda5_challenges_challenge;

typedef struct velda5_challenges_daily_slot_info
{
    int32_t available_recharge_count;
    int32_t remaining_cooldown_sec;
} velda5_challenges_daily_slot_info;

/** A player's challenges, in the backend's order. */
typedef struct velda5_challenges_client_status
{
    /** Null when there are none. */
    velda5_challenges_challenge* challenges;
    uint64_t challenges_count;
    uint64_t current_tick;
    uint64_t current_tick_expiration_sec;
    /** Null when there are none. */
    velda5_challenges_daily_slot_info* daily_slot_info;
    uint64_t daily_slot_info_count;
} velda5_challenges_client_status;

/** One attribute of an event. A null text is empty. */
typedef struct velda5_challenges_event_attribute
{
    const char* name;
    const char* value;
} velda5_challenges_event_attribute;

/** A null `attributes` is none, whatever the count. */
typedef struct velda5_challenges_event
{
    const char* name;
    const velda5_challenges_event_attribute* attributes;
    uint64_t attributes_count;
} velda5_challenges_event;

/** The events of one player. A null `events` is none, whatever the count. */
typedef struct velda5_challenges_user_events
{
    const char* user_id;
    const velda5_challenges_event* events;
    uint64_t events_count;
} velda5_challenges_user_events;

/** Gets the handle and the context that were passed in; the context is never read. The status is yours, also after a
 *  failure, when it is empty: hand it to velda5_challenges_client_status_release(). */
typedef void(VELDA5_CALL* velda5_challenges_get_callback)(velda5_session* client, void* context, uint32_t code,
                                                          velda5_challenges_client_status* status);

/** Reads the player's challenges with their counters and daily slots. The game configuration layers must be ready
 *  first (velda5_game_configuration_initialize_layers()); this never fetches them.
 *
 *  The callback runs once, inside velda5_update(), if and only if the result is VELDA5_SUCCESS (at once, with
 *  VELDA5_SDK_INTERNAL_ERROR, when too many calls are in flight). A null callback is none: the request is sent all
 *  the same, and there is nothing to release.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED      `client` is not a client session.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The session is not online.
 *  @retval VELDA5_SDK_INVALID_STATE        The configuration layers are not ready. */
VELDA5_API uint32_t VELDA5_CALL velda5_challenges_get(velda5_session* client, void* context,
                                                      velda5_challenges_get_callback callback);

/** Releases a status and all that it holds. Null does nothing. */
VELDA5_API void VELDA5_CALL velda5_challenges_client_status_release(velda5_challenges_client_status* status);

/** Registers players on the game server, in order. Their counters are fetched as soon as the session is online. A
 *  null `user_ids` is none, whatever the count.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED    The server session has not been created.
 *  @retval VELDA5_SDK_INVALID_PARAMETER  An id is null, empty or registered already (also earlier in the list); the
 *                                        ids before it are registered, the ones after it are not. */
VELDA5_API uint32_t VELDA5_CALL velda5_server_challenges_register_users(const char* const* user_ids, uint64_t count);

/** Removes players, in order. Operations that their events have produced are still submitted.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED    The server session has not been created.
 *  @retval VELDA5_SDK_INVALID_PARAMETER  An id is null, empty or not registered; the ids before it are removed. */
VELDA5_API uint32_t VELDA5_CALL velda5_server_challenges_remove_users(const char* const* user_ids, uint64_t count);

/** Reports players' events. Those of a player who is not registered, or whose counters have not arrived yet, are
 *  dropped without a word.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED  The server session has not been created. */
VELDA5_API uint32_t VELDA5_CALL
velda5_server_challenges_submit_user_event(const velda5_challenges_user_events* user_events, uint64_t count);

VELDA5_END_DECLS

#endif
