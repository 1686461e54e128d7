/* Matchmaking: queue for a game, or create, join and leave a game session, change it, and follow its changes.
 *
 * Everything here needs the presence connection (presence.h): while it is not ONLINE the functions answer
 * VELDA5_SDK_NOT_INITIALIZED, as they do when `client` is not a client session. The session's state changes only when
 * the backend pushes it, which the session-update callback tells. A result callback runs once, inside velda5_update(),
 * if and only if its function returned VELDA5_SUCCESS (at once, with VELDA5_SDK_INTERNAL_ERROR, when too many calls are
 * in flight); the start, stop and leave functions pass their codes on as they come, all others normalise theirs (a code
 * that error_codes.h does not know becomes 2). */

#ifndef VELDA5_MATCHMAKE_H
#define VELDA5_MATCHMAKE_H

#include "api.h"
#include "presence.h"
#include "session.h"

VELDA5_BEGIN_DECLS

#define VELDA5_MATCHMAKE_STATE_NONE 0
#define VELDA5_MATCHMAKE_STATE_QUEUE 1
#define VELDA5_MATCHMAKE_STATE_GAME 2

#define VELDA5_MATCHMAKE_JIP_DISABLED 0
#define VELDA5_MATCHMAKE_JIP_ENABLED 1

#define VELDA5_MATCHMAKE_JOIN_DELEGATION_DISABLED 0
#define VELDA5_MATCHMAKE_JOIN_DELEGATION_EVERYONE 1
#define VELDA5_MATCHMAKE_JOIN_DELEGATION_ALLOWED_USERS 2

/* Why the session changed, as the session-update callback is told. */
#define VELDA5_MATCHMAKE_SESSION_REASON_NONE 0
#define VELDA5_MATCHMAKE_SESSION_REASON_JOIN 1
#define VELDA5_MATCHMAKE_SESSION_REASON_LEAVE 2
#define VELDA5_MATCHMAKE_SESSION_REASON_KICK 3
#define VELDA5_MATCHMAKE_SESSION_REASON_DISBAND 4
/* 5 to 10: the session finished, normally or for want of a server, in time or a slot. */
#define VELDA5_MATCHMAKE_SESSION_REASON_FINISHED_NORMAL 5

/** The player's matchmaking. Hand it to velda5_release_matchmake_session_status(). */
typedef struct velda5_matchmake_session_status
{
    velda5_matchmake_session_data session;
    const char* play_list_id;
    /** A VELDA5_MATCHMAKE_STATE_. */
    uint32_t state;
} velda5_matchmake_session_status;

typedef struct velda5_matchmake_dc_ping
{
    const char* name;
    /** The latency measured to the data centre. */
    int32_t ping;
} velda5_matchmake_dc_ping;

typedef struct velda5_matchmake_session_options
{
    const char* play_list_id;
    const velda5_matchmake_dc_ping* pings;
    uint64_t pings_count;
} velda5_matchmake_session_options;

typedef struct velda5_matchmake_session_settings
{
    int32_t max_players;
    uint32_t jip;
    uint32_t join_delegation;
} velda5_matchmake_session_settings;

typedef struct velda5_matchmake_session_create_params
{
    velda5_matchmake_session_options options;
    velda5_matchmake_session_settings settings;
    const velda5_matchmake_variant* variants;
    uint64_t variants_count;
} velda5_matchmake_session_create_params;

/** A variant of a search, with every value that the player accepts. */
typedef struct velda5_matchmake_queue_variants
{
    const char* id;
    const char* const* values;
    uint64_t values_count;
} velda5_matchmake_queue_variants;

typedef struct velda5_matchmake_start_params
{
    velda5_matchmake_session_options options;
    const velda5_matchmake_queue_variants* queue_variants;
    uint64_t queue_variants_count;
} velda5_matchmake_start_params;

/** After each session update that the backend pushes, with the status after it, which is yours: hand it to
 *  velda5_release_matchmake_session_status(). It is null only when memory ran out. `reason` is a
 *  VELDA5_MATCHMAKE_SESSION_REASON_. */
typedef void(VELDA5_CALL* velda5_matchmake_session_update_callback)(velda5_session* client,
                                                                    velda5_matchmake_session_status* status,
                                                                    uint32_t reason);

/** Queues the player for a game. The state becomes QUEUE when the backend pushes it; the callback tells whether the
 *  request was taken.
 *
 *  @retval VELDA5_SDK_INVALID_PARAMETER     `params` is null.
 *  @retval VELDA5_SDK_INVALID_STATE         The player is queued or in a game already.
 *  @retval VELDA5_SDK_BUSY                  A start, stop or leave is still under way.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT   The session is not online. */
VELDA5_API uint32_t VELDA5_CALL velda5_matchmake_start(velda5_session* client,
                                                       const velda5_matchmake_start_params* params,
                                                       const velda5_result_callback* callback);

/** Ends the search. As velda5_matchmake_start(), but VELDA5_SDK_INVALID_STATE while neither queued nor in a game. */
VELDA5_API uint32_t VELDA5_CALL velda5_matchmake_stop(velda5_session* client, const velda5_result_callback* callback);

/** Creates a game session that the player leads. The callback tells the outcome, which comes after the session itself.
 *
 *  @retval VELDA5_SDK_INVALID_PARAMETER     `params` is null.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT   The session is not online. */
VELDA5_API uint32_t VELDA5_CALL velda5_matchmake_session_create(velda5_session* client,
                                                                const velda5_matchmake_session_create_params* params,
                                                                const velda5_result_callback* callback);

/** Joins the game session of this id, such as another player's presence shows. The callback tells the outcome.
 *
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT   The session is not online. */
VELDA5_API uint32_t VELDA5_CALL velda5_matchmake_session_join(velda5_session* client, const char* session_id,
                                                              const velda5_result_callback* callback);

/** Leaves the game session. The callback tells the outcome: the code of a failed call as it came, and the result that
 *  the backend pushes normalised.
 *
 *  @retval VELDA5_SDK_BUSY                  A start, stop or leave is still under way.
 *  @retval VELDA5_SDK_INVALID_STATE         The player is in no game session.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT   The session is not online. */
VELDA5_API uint32_t VELDA5_CALL velda5_matchmake_session_leave(velda5_session* client,
                                                               const velda5_result_callback* callback);

/* The functions below need a game session (else VELDA5_SDK_INVALID_STATE), and all but the member data its owner (else
 * VELDA5_SDK_NOT_AN_OWNER). Data, member data and variants are sent at most once a second, the latest value only, and
 * have no callback; the session update shows them once the backend has them. */

/** Removes these players from the session. A null array or a count of 0 removes nobody.
 *
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT   The session is not online. */
VELDA5_API uint32_t VELDA5_CALL velda5_matchmake_session_remove_members(velda5_session* client,
                                                                        const char* const* user_ids, uint64_t count,
                                                                        const velda5_result_callback* callback);

/** The session's data, which every member sees. */
VELDA5_API uint32_t VELDA5_CALL velda5_matchmake_session_set_data(velda5_session* client, const char* data);

/** The player's own data as a member of the session. */
VELDA5_API uint32_t VELDA5_CALL velda5_matchmake_session_set_member_data(velda5_session* client, const char* data);

/** Passes the lead to this member.
 *
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT   The session is not online. */
VELDA5_API uint32_t VELDA5_CALL velda5_matchmake_session_set_owner(velda5_session* client, const char* user_id,
                                                                   const velda5_result_callback* callback);

/** @retval VELDA5_SDK_INVALID_PARAMETER     `settings` is null.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT   The session is not online. */
VELDA5_API uint32_t VELDA5_CALL velda5_matchmake_session_set_settings(velda5_session* client,
                                                                      const velda5_matchmake_session_settings* settings,
                                                                      const velda5_result_callback* callback);

/** All the session's variants, in place of those it has. The same variants in another order change nothing. */
VELDA5_API uint32_t VELDA5_CALL velda5_matchmake_session_set_variants(velda5_session* client,
                                                                      const velda5_matchmake_variant* variants,
                                                                      uint64_t count);

/** Replaces the session-update callback of this client; null stops the updates. Does nothing unless `client` is a
 *  client session. */
VELDA5_API void VELDA5_CALL
velda5_matchmake_subscribe_on_session_update(velda5_session* client, velda5_matchmake_session_update_callback callback);

/** The player's matchmaking now, which is yours: hand it to velda5_release_matchmake_session_status(). Never null: it
 *  is empty when `client` is not a client session, and null only when memory ran out. */
VELDA5_API velda5_matchmake_session_status* VELDA5_CALL velda5_matchmake_session_get_status(velda5_session* client);

/** Frees the status and sets `*status` to null. Null, or a pointer to null, does nothing. */
VELDA5_API void VELDA5_CALL velda5_release_matchmake_session_status(velda5_matchmake_session_status** status);

VELDA5_END_DECLS

#endif
