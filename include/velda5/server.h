/* A dedicated game server's game session: its activation, the players who join it, and the server's verdict on each.
 *
 * The game asks for the activation with the ticket that it has been given, which also signs the server session in.
 * Once the session is online the activation is sent, and again whenever it comes online anew. From then on each
 * member event of the game session reaches the client callback, and the game answers it by the event's key with
 * velda5_server_simple_client_accept() or velda5_server_simple_client_reject(). Verdicts leave together, at most once a
 * second.
 *
 * The ticket, the server token and the key material are secrets: the library logs none of them. */

#ifndef VELDA5_SERVER_H
#define VELDA5_SERVER_H

#include "api.h"
#include "session.h"

VELDA5_BEGIN_DECLS

/** Once for each answer to an activation, inside velda5_update() (or at once, inside the call that asks for it, with
 *  VELDA5_SDK_INTERNAL_ERROR, when too many calls are in flight). On success the message is empty; on failure both
 *  texts are. The texts are valid while it runs. */
typedef void(VELDA5_CALL* velda5_server_simple_activate_callback)(const char* kernel_session_id,
                                                                  const char* server_data, uint32_t error_code,
                                                                  const char* error_message);

/** One member event. No text is null; the key material is bytes, zeros included, with no terminator. */
typedef struct velda5_client_data
{
    const char* user_identity;
    /** Give it to velda5_server_simple_client_accept() or velda5_server_simple_client_reject(). */
    const char* client_key;
    /** A VELDA5_SESSION_MEMBER_EVENT_TYPE_, or another number that the backend has sent. */
    uint32_t event_type;
    const uint8_t* key;
    uint64_t key_size;
    const uint8_t* hash_key;
    uint64_t hash_key_size;
    const uint8_t* init_vector_value;
    uint64_t init_vector_value_size;
    const uint8_t* nonce;
    uint64_t nonce_size;
} velda5_client_data;

#define VELDA5_SESSION_MEMBER_EVENT_TYPE_NONE 0u
#define VELDA5_SESSION_MEMBER_EVENT_TYPE_ADD 1u
#define VELDA5_SESSION_MEMBER_EVENT_TYPE_REMOVE 2u
#define VELDA5_SESSION_MEMBER_EVENT_TYPE_AWAITING 3u
#define VELDA5_SESSION_MEMBER_EVENT_TYPE_RETURN 4u

/** Once for each member event, in the backend's order, inside velda5_update(). The record is yours: hand it to
 *  velda5_release_client_data(). */
typedef void(VELDA5_CALL* velda5_server_simple_client_callback)(velda5_client_data* data);

typedef void(VELDA5_CALL* velda5_server_simple_finish_callback)(void* context, uint32_t error_code);

/** What the server announces to its players, and its two listeners. A null text is empty. */
typedef struct velda5_server_simple_activate_info
{
    velda5_server_simple_activate_callback activate_callback;
    velda5_server_simple_client_callback client_callback;
    const char* connection_info;
    const char* server_property;
} velda5_server_simple_activate_info;

/** What the server signs in and activates with. A null text is empty. */
typedef struct velda5_server_simple_ticket_info
{
    const char* velda_auth_ticket;
    const char* server_token;
    /** The authorization service's host and port. */
    const char* auth_ip;
    uint32_t auth_port;
    /** Not 0: over TLS. */
    uint8_t auth_secured;
} velda5_server_simple_ticket_info;

/** Asks for the activation, with these texts and listeners in place of earlier ones, and signs the server in. When the
 *  session is online already the activation goes out at once, with the server token of its sign-in.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED      The server session has not been created.
 *  @retval VELDA5_SDK_INVALID_PARAMETER    A record is null. Nothing is asked for.
 *  @retval VELDA5_SDK_INVALID_STATE        The session is connecting or online already. The texts and listeners are
 *                                          in place nonetheless; the ticket, token and endpoint are not.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The host or the port is not valid. */
VELDA5_API uint32_t VELDA5_CALL velda5_server_simple_activate_ticket(const velda5_server_simple_activate_info* info,
                                                                     const velda5_server_simple_ticket_info* ticket);

/** Asks for the activation as velda5_server_simple_activate_ticket() does, and connects the development server
 *  manager, which hands the server the ticket, token and endpoint of the first game session that it receives. See
 *  velda5_vdsm_create_once().
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED    The server's or the manager's session has not been created. Nothing is asked
 *                                        for.
 *  @retval VELDA5_SDK_INVALID_PARAMETER  `info` is null. Nothing is asked for.
 *  @retval VELDA5_SDK_INVALID_STATE      The manager is connecting or online already. The texts and listeners are in
 *                                        place nonetheless. */
VELDA5_API uint32_t VELDA5_CALL velda5_server_simple_activate_vdsm(const velda5_server_simple_activate_info* info);

/** Admits the member of a client key, with the next batch of verdicts. A later verdict on the key replaces it. */
VELDA5_API void VELDA5_CALL velda5_server_simple_client_accept(const char* client_key);

/** Turns the member of a client key away, likewise. */
VELDA5_API void VELDA5_CALL velda5_server_simple_client_reject(const char* client_key);

/** Ends the game session on the backend. The callback, if any, runs once, inside velda5_update(), if and only if the
 *  result is VELDA5_SUCCESS (at once, with VELDA5_SDK_INTERNAL_ERROR, when too many calls are in flight).
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED      The server session has not been created.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The session is not online. */
VELDA5_API uint32_t VELDA5_CALL velda5_server_simple_finish_session(void* context,
                                                                    velda5_server_simple_finish_callback callback);

/** Frees a member event's record; null does nothing. */
VELDA5_API void VELDA5_CALL velda5_release_client_data(velda5_client_data* data);

VELDA5_END_DECLS

#endif
