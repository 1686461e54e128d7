/* Game configuration: the layers that apply to the signed-in player, and their data documents.
 *
 * The layers are fetched at most once per connection of the session, with the signed configuration context that the
 * economy's and the challenges' requests carry; a failed fetch is not repeated until the session has disconnected.
 * A callback receives the handle and the context pointer that were passed in; the context is never read. It runs once,
 * inside velda5_update(), for a request that was sent (at once, with VELDA5_SDK_INTERNAL_ERROR, when too many calls
 * are in flight); after a refusal it never runs. A null callback is none: the request is made all the same. */

#ifndef VELDA5_GAME_CONFIGURATION_H
#define VELDA5_GAME_CONFIGURATION_H

#include "api.h"
#include "session.h"

VELDA5_BEGIN_DECLS

/** One layer as selected for the player. No text is null. */
typedef struct velda5_layer_info
{
    char* name;
    char* version;
    char* component_hash;
} velda5_layer_info;

/** The cached layers, in the backend's order. */
typedef struct velda5_layers_info_array
{
    /** Null when there are none. */
    velda5_layer_info* items;
    uint64_t count;
} velda5_layers_info_array;

/** One fetched layer. No text is null. */
typedef struct velda5_layer_data
{
    char* name;
    char* version;
    char* component_hash;
    /** The layer's document (JSON text) as received. No length is given, so a document with a NUL byte in it reads as
     *  cut at the first one. */
    char* data;
} velda5_layer_data;

/** One layer whose data are wanted. A null text is empty. */
typedef struct velda5_configuration_component
{
    const char* name;
    const char* version;
} velda5_configuration_component;

/** `code` is VELDA5_SUCCESS once the layers are ready. */
typedef void(VELDA5_CALL* velda5_initialize_layers_callback)(velda5_session* client, void* context, uint32_t code);

/** On success the layers are yours, in the backend's order: hand them to velda5_release_layers_data_array(). When
 *  there are none, as after a failure, `layers` is null. */
typedef void(VELDA5_CALL* velda5_get_game_configuration_callback)(velda5_session* client, void* context,
                                                                  velda5_layer_data* layers, uint64_t count,
                                                                  uint32_t code);

/** Fetches the layers that apply to the player, and the configuration context.
 *
 *  @retval VELDA5_SDK_ASYNC_WAIT_CALLBACK  The request is sent; the callback tells its outcome.
 *  @retval VELDA5_SUCCESS                  The layers are ready already; the callback never runs.
 *  @retval VELDA5_SDK_NOT_INITIALIZED      `client` is not a client session.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The session is not online, or has no endpoint for the service.
 *  @retval VELDA5_SDK_INVALID_STATE        The layers were asked for in this connection, and are not ready. */
VELDA5_API uint32_t VELDA5_CALL velda5_game_configuration_initialize_layers(velda5_session* client, void* context,
                                                                            velda5_initialize_layers_callback callback);

/** The cached layers; empty before they are ready. Never null (unless memory has run out), also for a handle that is
 *  no client session's: hand it to velda5_release_layers_info_array(). */
VELDA5_API velda5_layers_info_array* VELDA5_CALL velda5_game_configuration_get_layers_info(velda5_session* client);

/** Fetches the data of the given layers, which need not be among the cached ones. No layers (a null array or a count
 *  of 0) asks for every cached layer. When the layers are not fetched yet, they are fetched first. The array is read
 *  during the call only.
 *
 *  @retval VELDA5_SUCCESS                  The request is sent.
 *  @retval VELDA5_SDK_NOT_INITIALIZED      `client` is not a client session.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The session is not online, or has no endpoint for the service.
 *  @retval VELDA5_SDK_INVALID_STATE        The layers are being fetched, or their fetch has failed. */
VELDA5_API uint32_t VELDA5_CALL velda5_get_game_configuration(velda5_session* client,
                                                              const velda5_configuration_component* components,
                                                              uint64_t count, void* context,
                                                              velda5_get_game_configuration_callback callback);

/** Null does nothing. */
VELDA5_API void VELDA5_CALL velda5_release_layers_data_array(velda5_layer_data* layers, uint64_t count);
/** Null does nothing. */
VELDA5_API void VELDA5_CALL velda5_release_layers_info_array(velda5_layers_info_array* layers);

VELDA5_END_DECLS

#endif
