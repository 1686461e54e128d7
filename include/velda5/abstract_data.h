/* Abstract data: records that the backend keeps for each player, read and written by game clients and game servers.
 *
 * Under a key, which is a player's user id, lie named containers, and each holds one record: bytes, zeros included,
 * with a layout and a version number. The library reads none of them. The backend decides who may read and write what,
 * and refuses a write whose version is not the stored one (VELDA5_USER_VERSION_MISMATCH) and a record of more than
 * 64 kB (VELDA5_USER_DATA_TOO_LARGE); it then changes nothing. The "own" functions use the signed-in player's user id
 * as the key.
 *
 * A request's callback runs once, inside velda5_update(), if and only if the request answers VELDA5_SUCCESS (at once,
 * with VELDA5_SDK_INTERNAL_ERROR, when too many calls are in flight). It gets back the context that was given with
 * the request. Any other answer means that nothing was sent. Each request function answers:
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED      `client` is not a client session, or there is no game server session.
 *  @retval VELDA5_SDK_INVALID_PARAMETER    A record's `size` is above 0 while its `data` is null.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The session is not online.
 *
 * and, when nothing is asked for, the code that the function names. */

#ifndef VELDA5_ABSTRACT_DATA_H
#define VELDA5_ABSTRACT_DATA_H

#include "api.h"
#include "session.h"

VELDA5_BEGIN_DECLS

/** The containers to read under one key. */
typedef struct velda5_abstract_data_key_container_names
{
    const char* key;
    const char* const* container_names;
    uint64_t container_names_count;
} velda5_abstract_data_key_container_names;

/** One container with its record. Note the order: version before layout. */
typedef struct velda5_abstract_data_container_record
{
    const char* container_name;
    int32_t version;
    int32_t layout;
    /** The number of bytes at `data`. */
    uint64_t size;
    const uint8_t* data;
} velda5_abstract_data_container_record;

/** One key with its containers: what a write sends and what a read brings back. A read never brings back a key
 *  without containers, and no text of it is null. */
typedef struct velda5_abstract_data_key_record
{
    const char* key;
    const velda5_abstract_data_container_record* containers;
    uint64_t containers_count;
} velda5_abstract_data_key_record;

/** The record of velda5_set_own_data(). */
typedef struct velda5_abstract_data_record
{
    int32_t version;
    int32_t layout;
    uint64_t size;
    const uint8_t* data;
} velda5_abstract_data_record;

/** The records are yours: hand them to velda5_release_abstract_data_key_record_array() with their count, now or
 *  later. When there are none, as after a failure, `records` is null. */
typedef void(VELDA5_CALL* velda5_abstract_data_request_callback)(uint32_t error_code, void* context,
                                                                 velda5_abstract_data_key_record* records,
                                                                 uint64_t records_count);

typedef void(VELDA5_CALL* velda5_abstract_data_set_callback)(uint32_t error_code, void* context);

/** Reads the named containers under each key. Keys and names are sent as they are, empty ones too.
 *
 *  @retval VELDA5_SDK_INVALID_PARAMETER  No key is given. */
VELDA5_API uint32_t VELDA5_CALL velda5_request_data(velda5_session* client,
                                                    const velda5_abstract_data_key_container_names* keys,
                                                    uint64_t keys_count, void* context,
                                                    velda5_abstract_data_request_callback callback);

/** @retval VELDA5_SDK_INVALID_PARAMETER  The name is null or empty. */
VELDA5_API uint32_t VELDA5_CALL velda5_request_own_data(velda5_session* client, const char* container_name,
                                                        void* context, velda5_abstract_data_request_callback callback);

/** @retval VELDA5_SDK_INVALID_PARAMETER  No name is given. */
VELDA5_API uint32_t VELDA5_CALL velda5_request_own_data_array(velda5_session* client,
                                                              const char* const* container_names,
                                                              uint64_t container_names_count, void* context,
                                                              velda5_abstract_data_request_callback callback);

/** Writes the records of each key.
 *
 *  @retval VELDA5_INVALID_ARGUMENT  No key is given. */
VELDA5_API uint32_t VELDA5_CALL velda5_set_data(velda5_session* client, const velda5_abstract_data_key_record* data,
                                                uint64_t data_count, void* context,
                                                velda5_abstract_data_set_callback callback);

/** A null `record` writes an empty one, of version 0 and layout 0.
 *
 *  @retval VELDA5_SDK_INVALID_PARAMETER  The name is null or empty. */
VELDA5_API uint32_t VELDA5_CALL velda5_set_own_data(velda5_session* client, const char* container_name,
                                                    const velda5_abstract_data_record* record, void* context,
                                                    velda5_abstract_data_set_callback callback);

/** @retval VELDA5_INVALID_ARGUMENT  No container is given. */
VELDA5_API uint32_t VELDA5_CALL velda5_set_own_data_array(velda5_session* client,
                                                          const velda5_abstract_data_container_record* containers,
                                                          uint64_t containers_count, void* context,
                                                          velda5_abstract_data_set_callback callback);

/** Reads in the game server's name.
 *
 *  @retval VELDA5_INVALID_ARGUMENT  No key is given. */
VELDA5_API uint32_t VELDA5_CALL velda5_server_request_data(const velda5_abstract_data_key_container_names* keys,
                                                           uint64_t keys_count, void* context,
                                                           velda5_abstract_data_request_callback callback);

/** Writes in the game server's name.
 *
 *  @retval VELDA5_INVALID_ARGUMENT  No key is given. */
VELDA5_API uint32_t VELDA5_CALL velda5_server_set_data(const velda5_abstract_data_key_record* data, uint64_t data_count,
                                                       void* context, velda5_abstract_data_set_callback callback);

/** Frees the records of a read's callback, with every text, array and byte block in them. Null does nothing. */
VELDA5_API void VELDA5_CALL velda5_release_abstract_data_key_record_array(velda5_abstract_data_key_record* records,
                                                                          uint64_t records_count);

VELDA5_END_DECLS

#endif
