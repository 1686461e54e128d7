/* Tournaments: listing, finding and creating them, and posting results and attempts.
 *
 * The callback of a request runs once, inside velda5_update(), if and only if the result is VELDA5_SUCCESS (at once,
 * with VELDA5_SDK_INTERNAL_ERROR, when too many calls are in flight). Its message is empty on success, and is valid
 * while it runs. The backend's own refusals arrive there, as the VELDA5_VIX_TOURNAMENT_ codes.
 *
 * Every request checks, in this order: `client` (VELDA5_SDK_NOT_INITIALIZED), a record or text that it needs
 * (VELDA5_SDK_INVALID_PARAMETER when it is null), that the session is online (VELDA5_SDK_NO_SERVICE_ENDPOINT), and
 * then that a tournament id, attempt key or hash is not empty (VELDA5_SDK_INVALID_PARAMETER).
 *
 * The fields named after an enum below carry its number, which the library passes on unchanged both ways. */

#ifndef VELDA5_TOURNAMENTS_H
#define VELDA5_TOURNAMENTS_H

#include "api.h"
#include "leaderboards.h"
#include "session.h"

VELDA5_BEGIN_DECLS

/* Tournament type; as a filter, 0 is every type. */
#define VELDA5_TOURNAMENT_TYPE_NONE 0u
#define VELDA5_TOURNAMENT_TYPE_PREDEFINED 1u
#define VELDA5_TOURNAMENT_TYPE_AUTO_GENERATED 2u
/** A player may have one active tournament of this type. */
#define VELDA5_TOURNAMENT_TYPE_USER_GENERATED 3u

/* Play limit type */
#define VELDA5_TOURNAMENT_PLAY_LIMIT_TYPE_NONE 0u
#define VELDA5_TOURNAMENT_PLAY_LIMIT_TYPE_DAY 1u
#define VELDA5_TOURNAMENT_PLAY_LIMIT_TYPE_TOTAL 2u

/* The filters of velda5_vix_get_sorted_tournaments(). In each, 0 is off. */
#define VELDA5_TOURNAMENT_FILTER_PLAYED_TRUE 1u
#define VELDA5_TOURNAMENT_FILTER_PLAYED_FALSE 2u
#define VELDA5_TOURNAMENT_FILTER_PLAY_LIMIT_UNLIMITED 1u
#define VELDA5_TOURNAMENT_FILTER_PLAY_LIMIT_LIMITED 2u
#define VELDA5_TOURNAMENT_FILTER_PASSWORD_PROTECTED_TRUE 1u
#define VELDA5_TOURNAMENT_FILTER_PASSWORD_PROTECTED_FALSE 2u
#define VELDA5_TOURNAMENT_FILTER_STATE_ACTIVE 1u
#define VELDA5_TOURNAMENT_FILTER_STATE_FINISHED 2u

/* Its order. In each, 0 is none. */
#define VELDA5_TOURNAMENT_SORT_FIELD_PLAYERS_COUNT 1u
#define VELDA5_TOURNAMENT_SORT_FIELD_TIME_LEFT 2u
#define VELDA5_TOURNAMENT_SORT_ORDER_ASCENDING 1u
#define VELDA5_TOURNAMENT_SORT_ORDER_DESCENDING 2u

/* What became of a posted result or attempt */
#define VELDA5_POST_TOURNAMENT_RESULT_TYPE_NONE 0u
#define VELDA5_POST_TOURNAMENT_RESULT_TYPE_LIMIT_REACHED 1u
#define VELDA5_POST_TOURNAMENT_RESULT_TYPE_PARTICIPANTS_LIMIT_REACHED 2u
#define VELDA5_POST_TOURNAMENT_RESULT_TYPE_UPDATED 3u
#define VELDA5_POST_TOURNAMENT_RESULT_TYPE_OK 4u

/** A property that a tournament must have. */
typedef struct velda5_vix_key_value
{
    const char* key;
    const char* value;
} velda5_vix_key_value;

/** A property and the values that it may have. */
typedef struct velda5_vix_key_values
{
    const char* key;
    const char* const* values;
    uint64_t values_count;
} velda5_vix_key_values;

typedef struct velda5_vix_tournaments_filter
{
    int32_t start_position;
    int32_t results_count;
    const char* const* filter_tags;
    uint64_t filter_tags_count;
    const velda5_vix_key_value* filter_properties;
    uint64_t filter_properties_count;
    /** Tournament type */
    uint32_t tournament_type;
} velda5_vix_tournaments_filter;

typedef struct velda5_vix_tournaments_sorted_filter
{
    int32_t start_position;
    int32_t results_count;
    const char* const* filter_tags;
    uint64_t filter_tags_count;
    const velda5_vix_key_values* filter_properties;
    uint64_t filter_properties_count;
    uint32_t filter_played;
    uint32_t filter_play_limit;
    /** The window of the time that a tournament has left, in milliseconds. */
    int64_t time_left_from;
    int64_t time_left_to;
    uint32_t filter_state;
    uint32_t sort_field;
    uint32_t sort_order;
    /** Tournament type */
    uint32_t tournament_type;
    uint32_t filter_password;
} velda5_vix_tournaments_sorted_filter;

typedef struct velda5_vix_tournament_create_params
{
    /** Milliseconds; the backend keeps whole seconds. */
    int64_t duration;
    /** The game's own description of the tournament, which the property filters look at. */
    const char* properties;
    /** Play limit type */
    uint32_t play_limit_type;
    int32_t play_limit_value;
    int32_t participants_limit;
    /** Empty for a tournament that anyone may enter. */
    const char* password;
} velda5_vix_tournament_create_params;

/** No text of a result is null. */
typedef struct velda5_vix_tournament_reward
{
    double percents_bound;
    char* offer_id;
} velda5_vix_tournament_reward;

typedef struct velda5_vix_tournament_settings
{
    /** Milliseconds since 1970, in whole seconds. */
    int64_t starts_on;
    /** Milliseconds, in whole seconds. */
    int64_t duration;
    char* properties;
    /** Play limit type */
    uint32_t play_limit_type;
    int32_t play_limit_value;
    int32_t participants_limit;
    char* cdn_data;
    /** Null when there are none. */
    velda5_vix_tournament_reward* rewards;
    uint64_t rewards_count;
} velda5_vix_tournament_settings;

typedef struct velda5_vix_tournament_data
{
    char* tournament_id;
    /** The board that ranks the results, which velda5_leaderboards_get() reads too. */
    char* tournament_leaderboard_id;
    velda5_vix_tournament_settings settings;
    /** How many entries the tournament's board holds. */
    int32_t total_count;
    velda5_leaderboard_entry top1;
    /** The calling player's own entry; empty texts and zeros when there is none. */
    velda5_leaderboard_entry leaderboard_entry;
    /** Tournament type */
    uint32_t tournament_type;
    /** What velda5_vix_get_tournaments_by_hash() finds it by. */
    char* tournament_hash;
    bool is_password_protected;
    char* owner_user_id;
} velda5_vix_tournament_data;

/** The tournaments are yours: hand them to velda5_vix_tournaments_release_vix_tournament_data_array(), now or later,
 *  with `count`. When there are none `tournaments` is null. `total` counts all that match for the two listings that
 *  page, also beyond the page asked for, and is `count` for the others; it is 0 after a failure. */
typedef void(VELDA5_CALL* velda5_vix_tournaments_callback)(uint32_t code, const char* message,
                                                           velda5_vix_tournament_data* tournaments, uint64_t count,
                                                           int32_t total);

/** The tournament is yours: hand it to velda5_vix_tournaments_release_vix_tournament_data(), also after a failure,
 *  when its texts are empty, its numbers 0 but a participants limit of 1, and `result_type` is 0. It is null only when
 *  memory ran out, with VELDA5_SDK_INTERNAL_ERROR. */
typedef void(VELDA5_CALL* velda5_vix_tournament_post_callback)(uint32_t code, const char* message,
                                                               velda5_vix_tournament_data* tournament,
                                                               uint32_t result_type);

/** As the post callback, with the key under which velda5_vix_post_tournament_attempt_result() posts the attempt's
 *  result. The key stays the library's: it is valid while the callback runs, and freed when it returns, so copy it to
 *  keep it. It is never null, and empty after a failure. */
typedef void(VELDA5_CALL* velda5_vix_tournament_attempt_increment_callback)(uint32_t code, const char* message,
                                                                            velda5_vix_tournament_data* tournament,
                                                                            uint32_t result_type, char* attempt_key);

/** As the post callback, without a result type. */
typedef void(VELDA5_CALL* velda5_vix_tournament_create_callback)(uint32_t code, const char* message,
                                                                 velda5_vix_tournament_data* tournament);

/** Creates a tournament that the player owns.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED      `client` is not a client session.
 *  @retval VELDA5_SDK_INVALID_PARAMETER    `params` is null.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The session is not online. */
VELDA5_API uint32_t VELDA5_CALL velda5_vix_create_tournament(velda5_session* client,
                                                             const velda5_vix_tournament_create_params* params,
                                                             velda5_vix_tournament_create_callback callback);

/** Lists the tournaments that the player has created.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED      `client` is not a client session.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The session is not online. */
VELDA5_API uint32_t VELDA5_CALL velda5_vix_get_created_tournaments(velda5_session* client,
                                                                   velda5_vix_tournaments_callback callback);

/** Reads one page of the tournaments that pass the filters, in the order asked for.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED      `client` is not a client session.
 *  @retval VELDA5_SDK_INVALID_PARAMETER    `filter` is null.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The session is not online. */
VELDA5_API uint32_t VELDA5_CALL velda5_vix_get_sorted_tournaments(velda5_session* client,
                                                                  const velda5_vix_tournaments_sorted_filter* filter,
                                                                  velda5_vix_tournaments_callback callback);

/** Reads one page of the tournaments that have every tag and property of the filter.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED      `client` is not a client session.
 *  @retval VELDA5_SDK_INVALID_PARAMETER    `filter` is null.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The session is not online. */
VELDA5_API uint32_t VELDA5_CALL velda5_vix_get_tournaments(velda5_session* client,
                                                           const velda5_vix_tournaments_filter* filter,
                                                           velda5_vix_tournaments_callback callback);

/** Finds the tournaments of a hash.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED      `client` is not a client session.
 *  @retval VELDA5_SDK_INVALID_PARAMETER    `tournament_hash` is null or, once the session is online, empty.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The session is not online. */
VELDA5_API uint32_t VELDA5_CALL velda5_vix_get_tournaments_by_hash(velda5_session* client, const char* tournament_hash,
                                                                   velda5_vix_tournaments_callback callback);

/** Counts the start of an attempt in a tournament; its result follows under the key that the callback gets.
 *  `password` is the tournament's, if it has one; `reference_id` is the game's own.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED      `client` is not a client session.
 *  @retval VELDA5_SDK_INVALID_PARAMETER    `tournament_id` is null or, once the session is online, empty.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The session is not online. */
VELDA5_API uint32_t VELDA5_CALL velda5_vix_post_tournament_attempt_increment(
    velda5_session* client, const char* tournament_id, const char* password, const char* reference_id,
    velda5_vix_tournament_attempt_increment_callback callback);

/** Posts the result of an attempt.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED      `client` is not a client session.
 *  @retval VELDA5_SDK_INVALID_PARAMETER    `attempt_key` is null or, once the session is online, empty.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The session is not online. */
VELDA5_API uint32_t VELDA5_CALL velda5_vix_post_tournament_attempt_result(velda5_session* client,
                                                                          const char* attempt_key, double value,
                                                                          velda5_vix_tournament_post_callback callback);

/** Posts a result to a tournament. `password` is the tournament's, if it has one.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED      `client` is not a client session.
 *  @retval VELDA5_SDK_INVALID_PARAMETER    `tournament_id` is null or, once the session is online, empty.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The session is not online. */
VELDA5_API uint32_t VELDA5_CALL velda5_vix_post_tournament_result(velda5_session* client, const char* tournament_id,
                                                                  double value, const char* password,
                                                                  velda5_vix_tournament_post_callback callback);

/** Releases the tournament of a post, attempt or create callback, with all that it holds. Null does nothing. */
VELDA5_API void VELDA5_CALL velda5_vix_tournaments_release_vix_tournament_data(velda5_vix_tournament_data* tournament);

/** Releases the tournaments of a list callback, with the count that it was given. Null does nothing. */
VELDA5_API void VELDA5_CALL
velda5_vix_tournaments_release_vix_tournament_data_array(velda5_vix_tournament_data* tournaments, uint64_t count);

VELDA5_END_DECLS

#endif
