/* Leaderboards: reading boards and posting entries.
 *
 * The callback of a request runs once, inside velda5_update(), if and only if the result is VELDA5_SUCCESS (at once,
 * with VELDA5_SDK_INTERNAL_ERROR, when too many calls are in flight). Its message is empty on success, and is valid
 * while it runs. The backend's own refusals arrive there, as the VELDA5_LEADERBOARD_ codes. */

#ifndef VELDA5_LEADERBOARDS_H
#define VELDA5_LEADERBOARDS_H

#include "api.h"
#include "session.h"

VELDA5_BEGIN_DECLS

/** One board to read. */
typedef struct velda5_leaderboard_request
{
    const char* leaderboard_id;
    int32_t start_position;
    /** The backend allows 256. */
    int32_t results_count;
} velda5_leaderboard_request;

/** One entry to write. */
typedef struct velda5_leaderboard_update_entry
{
    const char* user_id;
    double value;
    /** Free text that is stored with the entry. */
    const char* custom_data;
} velda5_leaderboard_update_entry;

/** No text of a result is null. */
typedef struct velda5_leaderboard_entry
{
    char* user_id;
    double rating;
    char* custom_data;
    /** Milliseconds since 1970; 0 when it is not known. */
    int64_t last_updated;
    int32_t position;
    /** A count that the backend keeps with the entry. */
    int32_t count;
} velda5_leaderboard_entry;

typedef struct velda5_leaderboard_board
{
    char* leaderboard_id;
    /** How many entries the whole board holds. */
    int32_t total_count;
    /** Null when there are none. */
    velda5_leaderboard_entry* entries;
    uint64_t entries_count;
    /** The calling player's own entry; empty texts and zeros when there is none. */
    velda5_leaderboard_entry self_data;
} velda5_leaderboard_board;

/** The boards are yours: hand them to velda5_leaderboards_release_leaderboard_board(), now or later. When there are
 *  none, as after a failure, `boards` is null. */
typedef void(VELDA5_CALL* velda5_leaderboards_boards_callback)(velda5_leaderboard_board* boards, uint64_t count,
                                                               uint32_t code, const char* message);

typedef void(VELDA5_CALL* velda5_leaderboards_update_callback)(uint32_t code, const char* message);

/** Reads several boards at once. A request without an id is passed over.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED      `client` is not a client session.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The session is not online.
 *  @retval VELDA5_SDK_INVALID_PARAMETER    No request has an id. */
VELDA5_API uint32_t VELDA5_CALL velda5_leaderboards_get(velda5_session* client,
                                                        const velda5_leaderboard_request* requests, uint64_t count,
                                                        velda5_leaderboards_boards_callback callback);

/** Reads one board, restricted to the given players. An empty user id is passed over.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED      `client` is not a client session.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The session is not online.
 *  @retval VELDA5_SDK_INVALID_PARAMETER    No user id is given. */
VELDA5_API uint32_t VELDA5_CALL velda5_leaderboards_filtered_get(velda5_session* client, const char* leaderboard_id,
                                                                 const char* const* user_ids, uint64_t count,
                                                                 velda5_leaderboards_boards_callback callback);

/** Posts entries to one board, in the player's name.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED      `client` is not a client session.
 *  @retval VELDA5_SDK_INVALID_PARAMETER    The id is empty, or there is no entry.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The session is not online. */
VELDA5_API uint32_t VELDA5_CALL velda5_leaderboards_update(velda5_session* client, const char* leaderboard_id,
                                                           const velda5_leaderboard_update_entry* entries,
                                                           uint64_t count,
                                                           velda5_leaderboards_update_callback callback);

/** Posts entries to one board, in the game server's name.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED      The server session has not been created.
 *  @retval VELDA5_SDK_INVALID_PARAMETER    The id is empty, or there is no entry.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The session is not online. */
VELDA5_API uint32_t VELDA5_CALL velda5_server_leaderboards_update(const char* leaderboard_id,
                                                                  const velda5_leaderboard_update_entry* entries,
                                                                  uint64_t count,
                                                                  velda5_leaderboards_update_callback callback);

/** Releases the boards of one callback, with the count that it was given, and sets `*boards` to null. */
VELDA5_API void VELDA5_CALL velda5_leaderboards_release_leaderboard_board(velda5_leaderboard_board** boards,
                                                                          uint64_t count);

VELDA5_END_DECLS

#endif
