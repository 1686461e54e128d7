/* User id lookups: between the backend's user ids and the ids that players have at an identity provider.
 *
 * A lookup's callback runs once, inside velda5_update(), if and only if the lookup returns VELDA5_SUCCESS (at once,
 * with VELDA5_SDK_INTERNAL_ERROR, when too many calls are in flight). It gets the code first, then the context that
 * the game gave, then the records, which are the game's until it hands them to
 * velda5_release_velda5_user_id_result_data(). After a failure, or when the backend knows none of the ids, the
 * records are null and the count is 0. */

#ifndef VELDA5_USERS_H
#define VELDA5_USERS_H

#include "api.h"
#include "session.h"

VELDA5_BEGIN_DECLS

/** One user that the backend knows. No text is null. */
typedef struct velda5_user_id_result_data
{
    /** The user's id at the identity provider. */
    char* provider_user_id;
    /** The backend's user id. */
    char* user_id;
    char* platform;
} velda5_user_id_result_data;

/** The records of velda5_get_epic_online_services_user_id_by_user_id(), which have the same fields. */
typedef velda5_user_id_result_data velda5_user_id_epic_online_services_result_data;

typedef void(VELDA5_CALL* velda5_user_id_result_callback)(uint32_t code, void* context,
                                                          velda5_user_id_result_data* results, uint64_t count);
typedef void(VELDA5_CALL* velda5_user_id_epic_online_services_result_callback)(
    uint32_t code, void* context, velda5_user_id_epic_online_services_result_data* results, uint64_t count);

/* Each lookup takes `count` ids from `ids`, which the library reads only during the call; a null id is the empty
 * one, and a null array is no ids. Ids are sent as they are, duplicates too, and the records come in the backend's
 * order, not matched against the ids.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED      `client` is not a client session.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The session is not online (this comes before the check of the ids).
 *  @retval VELDA5_SDK_INVALID_PARAMETER    No ids are given. */

/** Finds the backend's users behind developer logins. */
VELDA5_API uint32_t VELDA5_CALL velda5_get_user_id_by_developer_login(velda5_session* client, const char* const* ids,
                                                                      uint64_t count, void* context,
                                                                      velda5_user_id_result_callback callback);

/** Finds the backend's users behind Epic Online Services user ids. */
VELDA5_API uint32_t VELDA5_CALL
velda5_get_user_id_by_epic_online_services_user_id(velda5_session* client, const char* const* ids, uint64_t count,
                                                   void* context, velda5_user_id_result_callback callback);

/** Finds the Epic Online Services ids of backend users. Users whose known id is another provider's are left out. */
VELDA5_API uint32_t VELDA5_CALL velda5_get_epic_online_services_user_id_by_user_id(
    velda5_session* client, const char* const* ids, uint64_t count, void* context,
    velda5_user_id_epic_online_services_result_callback callback);

/** Frees `count` records of any of the lookups, and the array. Null does nothing. */
VELDA5_API void VELDA5_CALL velda5_release_velda5_user_id_result_data(velda5_user_id_result_data* results,
                                                                      uint64_t count);

/** The same function under a second name: either frees the records of any lookup. */
VELDA5_API void VELDA5_CALL velda5_release_velda5_user_id_epic_online_services_result_data(
    velda5_user_id_epic_online_services_result_data* results, uint64_t count);

VELDA5_END_DECLS

#endif
