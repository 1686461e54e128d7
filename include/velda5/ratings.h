/* Ratings: each player's rating of a kind, with the games that went into it and its history, and the ratings that the
 * game posts.
 *
 * The callback of a request runs once, inside velda5_update(), if and only if the result is VELDA5_SUCCESS (at once,
 * with VELDA5_SDK_INTERNAL_ERROR, when too many calls are in flight). Its message is empty on success, and is valid
 * while it runs. The backend's own refusals arrive there, as the VELDA5_RATINGS_ codes. A client's callback gets the
 * handle that the request was given. */

#ifndef VELDA5_RATINGS_H
#define VELDA5_RATINGS_H

#include "api.h"
#include "session.h"

VELDA5_BEGIN_DECLS

/** The result of a game in an update or a history entry, passed on unchecked. There is none for a draw. */
#define VELDA5_MATCH_RESULT_NONE 0
#define VELDA5_MATCH_RESULT_WIN 1
#define VELDA5_MATCH_RESULT_LOSE 2

/** One earlier change of a rating. No text is null. */
typedef struct velda5_ratings_history_entry
{
    int32_t games_count;
    double rating;
    /** The game session that the change records. */
    char* session_id;
    /** Milliseconds since 1970. */
    int64_t time;
    char* custom_data;
    /** A VELDA5_MATCH_RESULT_ number. */
    int32_t result;
} velda5_ratings_history_entry;

/** One player's rating. No text is null. */
typedef struct velda5_ratings_entry
{
    char* user_id;
    double rating;
    int32_t games_count;
    /** In the backend's order; null when there is none. */
    velda5_ratings_history_entry* history;
    uint64_t history_count;
} velda5_ratings_entry;

/** One player's new rating, as the game has worked it out. */
typedef struct velda5_ratings_update_entry
{
    const char* user_id;
    double rating;
    /** Free text that is stored with the change. */
    const char* custom_data;
    /** A VELDA5_MATCH_RESULT_ number. */
    int32_t result;
} velda5_ratings_update_entry;

/** The entries are yours: hand them to velda5_ratings_release_ratings_entry(), now or later. When there are none, as
 *  after a failure, `entries` is null. */
typedef void(VELDA5_CALL* velda5_ratings_get_callback)(velda5_session* client, velda5_ratings_entry* entries,
                                                       uint64_t count, uint32_t code, const char* message);
typedef void(VELDA5_CALL* velda5_server_ratings_get_callback)(velda5_ratings_entry* entries, uint64_t count,
                                                              uint32_t code, const char* message);
typedef void(VELDA5_CALL* velda5_ratings_update_callback)(velda5_session* client, uint32_t code, const char* message);
typedef void(VELDA5_CALL* velda5_server_ratings_update_callback)(uint32_t code, const char* message);

/** Reads the players' ratings of one kind, each with its history. With no user id, reads the player's own.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED      `client` is not a client session.
 *  @retval VELDA5_SDK_INVALID_PARAMETER    The rating id is empty or null.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The session is not online. */
VELDA5_API uint32_t VELDA5_CALL velda5_ratings_get(velda5_session* client, const char* rating_id,
                                                   const char* const* user_ids, uint64_t count,
                                                   velda5_ratings_get_callback callback);

/** Posts new ratings of one kind for a game session, in the player's name. The session id may be empty or null.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED      `client` is not a client session.
 *  @retval VELDA5_SDK_INVALID_PARAMETER    The rating id is empty or null, or there is no entry.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The session is not online. */
VELDA5_API uint32_t VELDA5_CALL velda5_ratings_update(velda5_session* client, const char* rating_id,
                                                      const char* session_id,
                                                      const velda5_ratings_update_entry* entries, uint64_t count,
                                                      velda5_ratings_update_callback callback);

/** Reads the ratings of the players named, in the game server's name.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED      The server session has not been created.
 *  @retval VELDA5_SDK_INVALID_PARAMETER    The rating id is empty or null, or no user id is given.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The session is not online. */
VELDA5_API uint32_t VELDA5_CALL velda5_server_ratings_get(const char* rating_id, const char* const* user_ids,
                                                          uint64_t count, velda5_server_ratings_get_callback callback);

/** Posts new ratings of one kind, in the game server's name.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED      The server session has not been created.
 *  @retval VELDA5_SDK_INVALID_PARAMETER    The rating id is empty or null, or there is no entry.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The session is not online. */
VELDA5_API uint32_t VELDA5_CALL velda5_server_ratings_update(const char* rating_id,
                                                             const velda5_ratings_update_entry* entries, uint64_t count,
                                                             velda5_server_ratings_update_callback callback);

/** Releases the entries of one callback, with the count that it was given, and sets `*entries` to null. */
VELDA5_API void VELDA5_CALL velda5_ratings_release_ratings_entry(velda5_ratings_entry** entries, uint64_t count);

VELDA5_END_DECLS

#endif
