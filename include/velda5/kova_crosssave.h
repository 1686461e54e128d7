/* Cross-save on the studio's service: the kova session keeps a snapshot of the player's saves there, under the
 * cooldown that the service sets, and brings a snapshot left on another platform over as a transfer, which the game
 * completes or skips.
 *
 * The functions find the kova session themselves. Every callback runs on the game's thread, gets the user data that
 * was given with the request first, and is called once, inside velda5_update(), if and only if the request's result is
 * VELDA5_SUCCESS (at once, with VELDA5_SDK_INTERNAL_ERROR, when too many calls are in flight). What a callback gets
 * lives only while it runs: copy what you need. */

#ifndef VELDA5_KOVA_CROSSSAVE_H
#define VELDA5_KOVA_CROSSSAVE_H

#include "api.h"

VELDA5_BEGIN_DECLS

/** One keyed save. The key travels as a protobuf string, so it must be UTF-8. Going in, `data` is read only when
 *  `size` is above 0; coming out, it is not to be read when `size` is 0. */
typedef struct velda5_kova_crosssave_data
{
    const char* key;
    const uint8_t* data;
    uint64_t size;
} velda5_kova_crosssave_data;

/** A snapshot of saves, in both directions. Both texts are passed through unread; null texts are empty. */
typedef struct velda5_kova_crosssave_snapshot
{
    const char* content_type;
    const char* data_description_json;
    /** In the order in which they travel. */
    const velda5_kova_crosssave_data* saves;
    uint64_t save_count;
} velda5_kova_crosssave_snapshot;

/** The pending transfer as the service describes it. `platform` and `provider` are the numbers of the backend's
 *  platform and provider enumerations, as they came; the times are milliseconds since 1970, of whole seconds. After a
 *  failure the texts are empty and the numbers 0, which are valid values too: go by the code alone. */
typedef struct velda5_kova_crosssave_transfer_info
{
    const char* transfer_id;
    const char* content_type;
    const char* data_description_json;
    uint32_t platform;
    uint32_t provider;
    int64_t save_created_at;
    int64_t transfer_created_at;
} velda5_kova_crosssave_transfer_info;

/** Gets the cooldown that remains, in milliseconds and never negative, after a failure too. */
typedef void(VELDA5_CALL* velda5_kova_crosssave_submit_callback)(void* user_data, uint32_t error_code,
                                                                 int64_t cooldown_ms);
typedef void(VELDA5_CALL* velda5_kova_crosssave_transfer_info_callback)(
    void* user_data, uint32_t error_code, const velda5_kova_crosssave_transfer_info* info);
/** After a failure the snapshot is empty: a damaged answer never gives part of one. */
typedef void(VELDA5_CALL* velda5_kova_crosssave_snapshot_callback)(void* user_data, uint32_t error_code,
                                                                   const velda5_kova_crosssave_snapshot* snapshot);
typedef void(VELDA5_CALL* velda5_kova_crosssave_result_callback)(void* user_data, uint32_t error_code);

/** Stores a snapshot of the player's saves, which is read during the call only. A successful answer starts a cooldown
 *  of one second more than the service asks for; it ends when the kova session disconnects.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED      There is no kova session.
 *  @retval VELDA5_SDK_INVALID_PARAMETER    `snapshot` is null, or a null array or bytes have a count above 0.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The kova session is not online.
 *  @retval VELDA5_SDK_CANCELLED            The cooldown of an earlier submit still runs. */
VELDA5_API uint32_t VELDA5_CALL velda5_kova_crosssave_submit(void* user_data,
                                                             const velda5_kova_crosssave_snapshot* snapshot,
                                                             velda5_kova_crosssave_submit_callback callback);

/** The submit cooldown that remains, in milliseconds; 0 when none runs or there is no kova session. */
VELDA5_API int64_t VELDA5_CALL velda5_kova_crosssave_get_cooldown_ms(void);

/** Asks for the transfer that the service holds for the player. Whatever it answers, an empty id included, is a
 *  success.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED      There is no kova session.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The kova session is not online. */
VELDA5_API uint32_t VELDA5_CALL
velda5_kova_crosssave_get_transfer_info(void* user_data, velda5_kova_crosssave_transfer_info_callback callback);

/** Completes a transfer: sends `backup`, the player's snapshot here, which is read during the call only, and gets the
 *  transferred snapshot. The submit cooldown is neither looked at nor changed.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED      There is no kova session.
 *  @retval VELDA5_SDK_INVALID_PARAMETER    `backup` is null, a null array or bytes have a count above 0, or (while
 *                                          the session is online) the transfer id is empty.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The kova session is not online. */
VELDA5_API uint32_t VELDA5_CALL velda5_kova_crosssave_complete_transfer(
    void* user_data, const char* transfer_id, const velda5_kova_crosssave_snapshot* backup,
    velda5_kova_crosssave_snapshot_callback callback);

/** Declines a transfer.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED      There is no kova session.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The kova session is not online.
 *  @retval VELDA5_SDK_INVALID_PARAMETER    The transfer id is empty. */
VELDA5_API uint32_t VELDA5_CALL velda5_kova_crosssave_skip_transfer(void* user_data, const char* transfer_id,
                                                                    velda5_kova_crosssave_result_callback callback);

VELDA5_END_DECLS

#endif
