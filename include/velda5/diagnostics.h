/* Crash dumps: uploading one through a session, and the crash reporter token, with which another program can upload
 * one later without a session.
 *
 * These functions take no session. They try the client and server sessions in the order of their creation, and use
 * the first that can serve. Nothing of their arguments is kept after they return.
 *
 * The callback of an upload runs once, inside velda5_update(), if and only if the upload answers VELDA5_SUCCESS (at
 * once, with VELDA5_SDK_INTERNAL_ERROR, when too many calls are in flight or the library is not initialised). Its
 * message is empty on success, and is valid while it runs. Its code is the backend's as it came. */

#ifndef VELDA5_DIAGNOSTICS_H
#define VELDA5_DIAGNOSTICS_H

#include "api.h"

VELDA5_BEGIN_DECLS

typedef struct velda5_diagnostics_property
{
    const char* name;
    const char* value;
} velda5_diagnostics_property;

/** A null text is empty; null properties are none. */
typedef struct velda5_diagnostics_crash_dump
{
    /** Any bytes; null only when `data_size` is 0. */
    const uint8_t* data;
    uint64_t data_size;
    const char* dump_hash;
    const velda5_diagnostics_property* properties;
    uint64_t properties_count;
} velda5_diagnostics_crash_dump;

typedef void(VELDA5_CALL* velda5_diagnostics_callback)(uint32_t code, const char* message);

/** Uploads the dump through the first session that is online and knows the crash-dump service.
 *
 *  @retval VELDA5_SDK_NOT_FOUND            There is no client or server session.
 *  @retval VELDA5_SDK_INVALID_PARAMETER    `crash_dump` is null, or its data is null with a size.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  No session can upload it. */
VELDA5_API uint32_t VELDA5_CALL velda5_diagnostics_crash_dump_upload(const velda5_diagnostics_crash_dump* crash_dump,
                                                                     velda5_diagnostics_callback callback);

/** Makes a crash reporter token, from the first session that is signed in. The token is a credential: it lets its
 *  holder upload dumps in the session's name. It holds what the session had at this moment, and stays as it is.
 *
 *  `*token` must be null. On success it is yours: hand it to velda5_diagnostics_release_crash_reporter_user_token().
 *
 *  @retval VELDA5_SDK_INVALID_PARAMETER  `token` is null, or `*token` is not. Nothing changes.
 *  @retval VELDA5_SDK_NOT_FOUND          There is no client or server session.
 *  @retval VELDA5_SDK_INVALID_STATE      No session is signed in, or each that was is ending and has begun to sign out.
 */
VELDA5_API uint32_t VELDA5_CALL velda5_diagnostics_get_crash_reporter_user_token(char** token);

/** Frees the token and nulls `*token`. A null pointer, or a null token, does nothing. */
VELDA5_API void VELDA5_CALL velda5_diagnostics_release_crash_reporter_user_token(char** token);

/** Uploads the dump with a crash reporter token, from this process or another, without a session: as the client or
 *  the server that made the token. The library must be initialised for the call to start. A token that names no host
 *  contacts nobody, and the callback gets VELDA5_INTERNAL_ERROR. A null token is empty.
 *
 *  @retval VELDA5_SDK_INVALID_PARAMETER  `crash_dump` is null, or its data is null with a size; or the token is no
 *                                        crash reporter token, or names a host or holds an access token that cannot
 *                                        be sent. The callback never runs. */
VELDA5_API uint32_t VELDA5_CALL velda5_diagnostics_crash_dump_upload_user_token(
    const char* token, const velda5_diagnostics_crash_dump* crash_dump, velda5_diagnostics_callback callback);

VELDA5_END_DECLS

#endif
