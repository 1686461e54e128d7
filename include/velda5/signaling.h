/* Signalling: short messages to another user, or to and from a game server, which the backend relays over the push
 * stream of the receiving session.
 *
 * Connecting records your callbacks and your wish; the component connects in a later velda5_update() once its session
 * is online and its push stream is connected, and connects again by itself when the session comes back, until you
 * disconnect it or the push stream fails ("push connect failed") or comes back as another connection
 * ("push reconnect"). Callbacks run on the game's thread and may call the library. */

#ifndef VELDA5_SIGNALING_H
#define VELDA5_SIGNALING_H

#include "api.h"
#include "session.h"

VELDA5_BEGIN_DECLS

#define VELDA5_SIGNALING_TYPE_SIGNAL_UNKNOWN 0
#define VELDA5_SIGNALING_TYPE_SIGNAL_P2P 1

typedef struct velda5_signaling_connect_result
{
    uint32_t code;
    /** The session handle of the component: the client's, or the server session's. Null when the call did not reach
     *  the component: with VELDA5_SDK_NOT_INITIALIZED, and with VELDA5_SDK_INVALID_STATE from an abandoned library
     *  (see velda5_term()) or VELDA5_SDK_INTERNAL_ERROR when memory ran out. */
    velda5_session* handle;
} velda5_signaling_connect_result;

/** One received signal. No text is null. */
typedef struct velda5_signaling_event
{
    /** The sender's number, whatever it is. */
    uint32_t type;
    const char* message_id;
    const char* user_id_from;
    /** Bytes, zeros included, with no terminator. */
    const uint8_t* data;
    uint64_t data_size;
} velda5_signaling_event;

/** Yours: hand it to velda5_release_signaling_event_array(). */
typedef struct velda5_signaling_event_array
{
    /** Oldest first; null when there are none. */
    velda5_signaling_event* events;
    uint64_t count;
} velda5_signaling_event_array;

/** Yours: hand it to velda5_release_signaling_send_result(). */
typedef struct velda5_signaling_send_result
{
    uint32_t code;
    /** The signal's id, also when the push stream did not take it; null when the call was refused before, with
     *  VELDA5_SDK_NOT_INITIALIZED or VELDA5_SDK_INVALID_PARAMETER, or with VELDA5_SDK_INVALID_STATE from an abandoned
     *  library (see velda5_term()). */
    const char* message_id;
} velda5_signaling_send_result;

/** Told each change of the component's state, a VELDA5_SERVICE_STATE_, with a code and a message that is valid while
 *  it runs: inside velda5_update(), inside velda5_signaling_disconnect() (OFFLINE, 0 and "Disconnect"), and inside
 *  velda5_term() (OFFLINE, 0 and "term"). A client's component and the server's are never DISCONNECTING: when the push
 *  stream cannot be opened, the component goes OFFLINE at once with the stream's error code and "push connect
 *  failed", whether it was connecting or ONLINE. */
typedef void(VELDA5_CALL* velda5_client_signaling_state_callback)(velda5_session* client, uint32_t state,
                                                                  uint32_t error_code, const char* message);
typedef void(VELDA5_CALL* velda5_server_signaling_state_callback)(uint32_t state, uint32_t error_code,
                                                                  const char* message);
/** Once for each signal, after it was stored: it may pop it at once. */
typedef void(VELDA5_CALL* velda5_signaling_received_callback)(void);

/** Null callbacks are none.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED  `client` is not a client session.
 *  @retval VELDA5_SDK_INVALID_STATE    The component is connecting or online; the earlier callbacks stay. */
VELDA5_API velda5_signaling_connect_result VELDA5_CALL
velda5_client_signaling_connect(velda5_session* client, velda5_client_signaling_state_callback state_callback,
                                velda5_signaling_received_callback received_callback);

/** The same for the server session's component, whose handle the result carries. The server's push stream carries
 *  its identity, which it has from its activation: connect once the activation has answered. */
VELDA5_API velda5_signaling_connect_result VELDA5_CALL velda5_server_signaling_connect(
    velda5_server_signaling_state_callback state_callback, velda5_signaling_received_callback received_callback);

/** Goes offline with 0 and "Disconnect", dropping the signals not yet popped, and stays offline until the next
 *  connect.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED  `session` is neither a client session nor the server session. */
VELDA5_API uint32_t VELDA5_CALL velda5_signaling_disconnect(velda5_session* session);

/** Forgets both callbacks; the state, the wish to connect and the stored signals stay. */
VELDA5_API void VELDA5_CALL velda5_signaling_cleanup_connect_callbacks(velda5_session* session);

/** VELDA5_SERVICE_STATE_OFFLINE also for a handle that is no session's. */
VELDA5_API uint32_t VELDA5_CALL velda5_signaling_get_connection_state(const velda5_session* session);

/** How many signals are stored for velda5_signaling_pop_received_messages(); 0 for a handle that is no session's. */
VELDA5_API uint64_t VELDA5_CALL velda5_signaling_get_received_messages_count(const velda5_session* session);

/** Takes every stored signal. Null before velda5_init(), and when memory ran out, when the signals wait for the next
 *  call; an empty array for a handle that is no session's. */
VELDA5_API velda5_signaling_event_array* VELDA5_CALL velda5_signaling_pop_received_messages(velda5_session* session);

/** Sends one signal to `user_id_to` at once, if the session's push stream is connected; nothing is queued or retried.
 *  Its code is VELDA5_SUCCESS when the stream took it; VELDA5_SDK_NOT_INITIALIZED for a handle that is no session's;
 *  VELDA5_SDK_INVALID_PARAMETER for a null recipient, or null data with a size; VELDA5_SDK_INVALID_STATE when the push
 *  stream is not connected; otherwise the push transport's. Null only if memory ran out, and then the signal has not
 *  gone out: it may be sent again. */
VELDA5_API velda5_signaling_send_result* VELDA5_CALL velda5_signaling_send(velda5_session* session,
                                                                           const char* user_id_to, uint32_t type,
                                                                           const void* data, uint64_t data_size);

/** Releasing null does nothing. */
VELDA5_API void VELDA5_CALL velda5_release_signaling_event_array(velda5_signaling_event_array* events);
/** Likewise, for the result of velda5_signaling_send(). */
VELDA5_API void VELDA5_CALL velda5_release_signaling_send_result(velda5_signaling_send_result* result);

VELDA5_END_DECLS

#endif
