/* Session control on a game client: the data centres, the creation of game sessions, and the polls of a game session's
 * server until the player is admitted.
 *
 * Switch it on with velda5_session_control_connect(); it is ONLINE while its session is. Callbacks run inside
 * velda5_update(), or inside the call that triggers them, and may call the library. The key material of an admission
 * is secret: the library logs none of it. */

#ifndef VELDA5_SESSION_CONTROL_H
#define VELDA5_SESSION_CONTROL_H

#include "api.h"
#include "session.h"

VELDA5_BEGIN_DECLS

#define VELDA5_ENDPOINT_SCHEME_SECURED 0
#define VELDA5_ENDPOINT_SCHEME_UNSECURED 1
#define VELDA5_ENDPOINT_SCHEME_UDP 2

#define VELDA5_ACCEPT_STATUS_PENDING 0
#define VELDA5_ACCEPT_STATUS_ACCEPTED 1
#define VELDA5_ACCEPT_STATUS_REJECTED 2

typedef struct velda5_session_control_echo_endpoint
{
    const char* ip;
    int32_t port;
    /** A VELDA5_ENDPOINT_SCHEME_; the latency probe uses the UDP ones. */
    int32_t scheme;
} velda5_session_control_echo_endpoint;

typedef struct velda5_session_control_data_center
{
    const char* data_center_id;
    /** Null when there are none. */
    velda5_session_control_echo_endpoint* endpoints;
    uint64_t endpoints_count;
} velda5_session_control_data_center;

/** A player's admission to a game session. The key fields are bytes, zeros included, with no terminator; no text is
 *  null. */
typedef struct velda5_session_control_accept_client_result
{
    /** A VELDA5_ACCEPT_STATUS_. */
    int32_t status;
    const uint8_t* key;
    uint64_t key_size;
    const uint8_t* hash_key;
    uint64_t hash_key_size;
    const uint8_t* init_vector_value;
    uint64_t init_vector_value_size;
    const uint8_t* nonce;
    uint64_t nonce_size;
    /** How to reach the server, as it announces itself. */
    const char* connection_info;
    const char* server_property;
} velda5_session_control_accept_client_result;

/** Told ONLINE or OFFLINE, with the code 0 and an empty message, inside velda5_update() or the export that made the
 *  change, and OFFLINE inside velda5_term() if it was ONLINE. */
typedef void(VELDA5_CALL* velda5_session_control_state_callback)(velda5_session* client, uint32_t state,
                                                                 uint32_t error_code, const char* message);

/** The array is yours: hand it to velda5_release_session_control_data_centers_array() with its count. It is null after
 * a failure. */
typedef void(VELDA5_CALL* velda5_session_control_data_centers_callback)(
    velda5_session_control_data_center* data_centers, uint64_t count, void* context, uint32_t error_code);

/** On failure the id is "Iron Mem". The text is valid while it runs. */
typedef void(VELDA5_CALL* velda5_session_control_create_session_callback)(const char* game_session_id, void* context,
                                                                          uint32_t error_code);

/** Once for every answer of the poll, and once more for the failure that ends it. The result is yours: hand it to
 *  velda5_release_session_control_accept_client_result(). It is null only with VELDA5_SDK_INTERNAL_ERROR, when
 *  memory ran out. */
typedef void(VELDA5_CALL* velda5_session_control_poll_callback)(const char* game_session_id,
                                                                velda5_session_control_accept_client_result* result,
                                                                uint32_t error_code);

/* Each function answers VELDA5_SDK_NOT_INITIALIZED when `client` is not a client session. */

/** Switches session control on. When the session is online already, the callback is told so before this returns.
 *
 *  @retval VELDA5_SDK_INVALID_STATE  It is on already; the first callback stays. */
VELDA5_API uint32_t VELDA5_CALL velda5_session_control_connect(velda5_session* client,
                                                               velda5_session_control_state_callback callback);

/** Switches it off, forgetting every poll without a call; the callback is told OFFLINE if it was ONLINE. */
VELDA5_API void VELDA5_CALL velda5_session_control_disconnect(velda5_session* client);

/** VELDA5_SERVICE_STATE_ONLINE or _OFFLINE. */
VELDA5_API uint32_t VELDA5_CALL velda5_session_control_get_state(const velda5_session* client);

/** The data centres that suit this version of the game. Their echo endpoints become known to the latency probe, also
 *  with a null callback.
 *
 *  @retval VELDA5_SDK_BUSY                 The last request of this kind is still on its way.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The session is not online. */
VELDA5_API uint32_t VELDA5_CALL velda5_session_control_get_available_data_centers(
    velda5_session* client, void* context, velda5_session_control_data_centers_callback callback);

/** Every data centre, whatever the game's version. As above. */
VELDA5_API uint32_t VELDA5_CALL velda5_session_control_get_all_data_centers(
    velda5_session* client, void* context, velda5_session_control_data_centers_callback callback);

/** Polls the server of a game session until its answer about this player is final. The first request goes out with the
 *  next frame.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED    Session control is not online.
 *  @retval VELDA5_SDK_INVALID_PARAMETER  The id is null, ten polls are running, or one of them has this id. */
VELDA5_API uint32_t VELDA5_CALL velda5_session_control_start_polling_server(
    velda5_session* client, const char* game_session_id, velda5_session_control_poll_callback callback);

/** Forgets a running poll without a call.
 *
 *  @retval VELDA5_SDK_INVALID_PARAMETER  No poll of this id is running. */
VELDA5_API uint32_t VELDA5_CALL velda5_session_control_stop_polling_server(velda5_session* client,
                                                                           const char* game_session_id);

/** The last answer of a running poll, else that of the last poll of the id that ended well, else a pending result
 *  with empty fields. Yours to release.
 *
 *  @return Null when `client` is not a client session, or there is no memory. */
VELDA5_API velda5_session_control_accept_client_result* VELDA5_CALL
velda5_session_control_get_cached_poling_server_result(velda5_session* client, const char* game_session_id);

/** Creates a game session in a data centre. With `poll_server` not 0, its server is then polled, whether or not there
 *  is a poll callback.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED      Session control is not online.
 *  @retval VELDA5_SDK_INVALID_PARAMETER    A text is null.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The session knows no endpoint of session control. */
VELDA5_API uint32_t VELDA5_CALL velda5_session_control_try_to_create_session(
    velda5_session* client, const char* data_center_id, const char* server_data, void* context,
    velda5_session_control_create_session_callback callback, uint8_t poll_server,
    velda5_session_control_poll_callback poll_callback);

/** Takes back a poll's result, or the cached one, with all that it holds. Null does nothing. */
VELDA5_API void VELDA5_CALL
velda5_release_session_control_accept_client_result(velda5_session_control_accept_client_result* result);

/** With the count that the callback was given. */
VELDA5_API void VELDA5_CALL
velda5_release_session_control_data_centers_array(velda5_session_control_data_center* data_centers, uint64_t count);

VELDA5_END_DECLS

#endif
