/* Sessions: signing players in and out, and fetching the custom developer string.
 *
 * A session goes from OFFLINE through CONNECTING to ONLINE, and ends, from either of these, through DISCONNECTING. It
 * keeps its token fresh by itself, but never reconnects by itself. */

#ifndef VELDA5_SESSION_H
#define VELDA5_SESSION_H

#include "api.h"
#include "core.h"

VELDA5_BEGIN_DECLS

/** A session's handle. It stays valid, connected or not, until velda5_term(). */
typedef struct velda5_session velda5_session;

/** Tells of a change to another VELDA5_SERVICE_STATE_. It may call the library, and runs inside velda5_update() or
 *  inside the call that connects. The message is valid while it runs.
 *
 *  Why a session ends is told with DISCONNECTING; the code is VELDA5_SUCCESS if the game asked for it. OFFLINE follows
 *  once no request of any session is in flight, or at once when the game connects again. */
typedef void(VELDA5_CALL* velda5_client_state_callback)(velda5_session* client, uint32_t state, uint32_t error_code,
                                                        const char* message);

/** The same for a kind of session of which there is only one. */
typedef void(VELDA5_CALL* velda5_session_state_callback)(uint32_t state, uint32_t error_code, const char* message);

/** A backend plugin that the game talks to itself. Sign-in announces it, and learns its endpoint. */
typedef struct velda5_plugin_version
{
    /** Begins with "Velda.Plugins.Api.". */
    const char* name;
    uint32_t major;
    uint32_t minor;
} velda5_plugin_version;

typedef struct velda5_session_config
{
    const char* title_secret;
    /** Set the member of the kind of session that is being created. */
    union
    {
        velda5_client_state_callback client;
        velda5_session_state_callback session;
    } state_callback;
    const velda5_plugin_version* plugins;
    uint64_t plugins_count;
} velda5_session_config;

typedef struct velda5_plugin_endpoint
{
    /** As the backend has written it: check it before it enters a URL. */
    char* host;
    uint32_t port;
    uint8_t secured;
} velda5_plugin_endpoint;

/* Clients */

/** Creates the session of one player, OFFLINE.
 *
 *  @return Null when the library is not started, `config` is null, there are ten clients already, a plugin's name is
 *          not one (which is logged), the dispatcher's setting is no valid host and port (likewise), or memory ran
 *          out. */
VELDA5_API velda5_session* VELDA5_CALL velda5_client_create(const velda5_session_config* config);

/** Starts to sign in with a developer's login, which also becomes the facts' ACCOUNT_NAME and so appears in the log.
 *
 *  For this and every other provider, the state callback tells how it goes. An empty credential ends the sign-in there,
 *  with VELDA5_SDK_INVALID_PARAMETER.
 *
 *  To reconnect, call it when told OFFLINE, or between two frames while the session is DISCONNECTING. The callback
 *  that tells of DISCONNECTING is too early: the sign-out comes after it.
 *
 *  @retval VELDA5_SDK_NOT_FOUND      `client` is not a client session.
 *  @retval VELDA5_SDK_INVALID_STATE  The session's last sign-in is still wanted, running or signed in. */
VELDA5_API uint32_t VELDA5_CALL velda5_client_connect_developer(velda5_session* client, const char* login);

/** The ticket may be empty.
 *
 *  @retval VELDA5_SDK_INVALID_PARAMETER  `ticket` is null, but its size is not 0. */
VELDA5_API uint32_t VELDA5_CALL velda5_client_connect_steam(velda5_session* client, const uint8_t* ticket,
                                                            uint64_t ticket_size);

/** With the Epic Online Services access token. */
VELDA5_API uint32_t VELDA5_CALL velda5_client_connect_epic_online_services(velda5_session* client,
                                                                           const char* access_token);

/** `unused` is not read. */
VELDA5_API uint32_t VELDA5_CALL velda5_client_connect_xbox(velda5_session* client, const char* xsts_token,
                                                           const char* unused);

/** `unused` is not read, and the Microsoft Store's token may be empty. */
VELDA5_API uint32_t VELDA5_CALL velda5_client_connect_xbox_xstore(velda5_session* client, const char* xsts_token,
                                                                  const char* unused, const char* xstore_token);

/** With the PlayStation Network's authorization code, and the issuer id that came with it. */
VELDA5_API uint32_t VELDA5_CALL velda5_client_connect_psn_code(velda5_session* client, const char* code,
                                                               uint32_t issuer_id);

/** With the PlayStation Network's id token. */
VELDA5_API uint32_t VELDA5_CALL velda5_client_connect_psn_token(velda5_session* client, const char* id_token);

/** With the Nintendo account's identity token. */
VELDA5_API uint32_t VELDA5_CALL velda5_client_connect_nintendo(velda5_session* client, const char* identity_token);

/** With the Stadia player's token. */
VELDA5_API uint32_t VELDA5_CALL velda5_client_connect_stadia(velda5_session* client, const char* player_jwt);

/** The nonce may be empty. */
VELDA5_API uint32_t VELDA5_CALL velda5_client_connect_oculus(velda5_session* client, const char* nonce,
                                                             uint64_t user_id);

/** Signs in with what velda5_client_create_primary_token() has made of another session. An empty token is sent. */
VELDA5_API uint32_t VELDA5_CALL velda5_client_connect_secondary(velda5_session* client, const char* primary_token);

/** Has the session sign out, by the next frame. Keep calling velda5_update() until it is OFFLINE.
 *
 *  It does nothing to a session that is not connecting or online. Requests in flight still get their callbacks. The
 *  facts are sent too, unless earlier ones are still on their way; call velda5_fact_flush() first to be sure. */
VELDA5_API void VELDA5_CALL velda5_client_disconnect(velda5_session* client);

/** A VELDA5_SERVICE_STATE_; OFFLINE if `client` is not a client session. */
VELDA5_API uint32_t VELDA5_CALL velda5_client_get_connection_state(const velda5_session* client);

/* The next four texts are the session's own, and are valid until the next velda5_update() that signs it in or out. They
 * are empty before the first sign-in, and if `client` is not a client session. */

/** The backend's id of the last sign-in. */
VELDA5_API const char* VELDA5_CALL velda5_client_get_kernel_session_id_string(const velda5_session* client);

/** The first five characters of that id, to show on screen for support. */
VELDA5_API const char* VELDA5_CALL velda5_client_get_kernel_session_id_visual_alias(const velda5_session* client);

/** The player's id; empty again after the sign-out. */
VELDA5_API const char* VELDA5_CALL velda5_client_get_velda_user_id(const velda5_session* client);

/** The secret with which the player of the last sign-in is known to other services. */
VELDA5_API const char* VELDA5_CALL velda5_client_get_velda_user_external_identity_token(const velda5_session* client);

/** Where sign-in has said a plugin is; for an unknown one an empty host, port 0 and secured. The record is yours: hand
 *  it to velda5_release_plugin_endpoint().
 *
 *  @return Null if `client` is not a client session, or there is no memory. */
VELDA5_API velda5_plugin_endpoint* VELDA5_CALL velda5_client_get_plugin_endpoint(const velda5_session* client,
                                                                                 const char* plugin_name);

/** Takes back a record of velda5_client_get_plugin_endpoint() or velda5_server_get_plugin_endpoint(), with its host.
 *  Null does nothing. */
VELDA5_API void VELDA5_CALL velda5_release_plugin_endpoint(velda5_plugin_endpoint* endpoint);

/** A secret for velda5_client_connect_secondary(); never null, but empty if `client` is not signed in or there is
 *  no memory. Hand it to velda5_client_primary_token_release() in any case. */
VELDA5_API char* VELDA5_CALL velda5_client_create_primary_token(const velda5_session* client);

/** Takes back a token of velda5_client_create_primary_token(), empty or not. Null does nothing. */
VELDA5_API void VELDA5_CALL velda5_client_primary_token_release(char* token);

/** How many clients have been created. */
VELDA5_API uint64_t VELDA5_CALL velda5_client_get_authorization_size(void);

/** The clients in the order of their creation; null for an index that has none. */
VELDA5_API velda5_session* VELDA5_CALL velda5_client_get_authorization_by_index(int32_t index);

/** -1 if `client` is not a client session. */
VELDA5_API int32_t VELDA5_CALL velda5_client_get_authorization_index(const velda5_session* client);

/* The dedicated game server. It has one session, which signs in only once its game session's activation has been asked
 * for: see server.h. */

/** Creates the server's session, OFFLINE. Set `state_callback.session` in the record.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED    The library is not started, or a plugin's name is not one (which is logged).
 *  @retval VELDA5_SDK_INVALID_PARAMETER  `config` is null.
 *  @retval VELDA5_SDK_BUSY               The session exists already. */
VELDA5_API uint32_t VELDA5_CALL velda5_server_create_once(const velda5_session_config* config);

/** Has the server sign out, by the next frame. The ticket is gone then: to sign in again, activate again. */
VELDA5_API void VELDA5_CALL velda5_server_disconnect(void);

/** A VELDA5_SERVICE_STATE_; OFFLINE while the session has not been created. */
VELDA5_API uint32_t VELDA5_CALL velda5_server_get_connection_state(void);

/** The backend's id of the game session that the server hosts, which comes with its activation; empty before. The
 *  text is the session's own, valid until the next velda5_update() that signs in or activates. */
VELDA5_API const char* VELDA5_CALL velda5_server_get_kernel_session_id_string(void);

/** The first five characters of that id. */
VELDA5_API const char* VELDA5_CALL velda5_server_get_kernel_session_id_visual_alias(void);

/** As velda5_client_get_plugin_endpoint(), for the server. */
VELDA5_API velda5_plugin_endpoint* VELDA5_CALL velda5_server_get_plugin_endpoint(const char* plugin_name);

/* The development server manager. It hands a dedicated server under development its game session: it registers with
 * the backend, waits for a game session that the server is to host, activates the server with it, and ends itself. */

/** Creates the manager's session, OFFLINE, for the server's session: velda5_server_simple_activate_vdsm() connects it.
 *  A null secret is empty.
 *
 *  The state callback tells why the manager ends: VELDA5_SUCCESS and "Session received." once it has handed a game
 *  session to the server. The server's own callback tells how that goes on.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED  The library is not started, or the dispatcher's setting is not valid.
 *  @retval VELDA5_SDK_BUSY             The manager exists already.
 *  @retval VELDA5_SDK_NOT_FOUND        The server's session has not been created. */
VELDA5_API uint32_t VELDA5_CALL velda5_vdsm_create_once(const char* title_secret,
                                                        velda5_session_state_callback state_callback);

/** Has the manager unregister and end, by the next frame. Connect it again with velda5_server_simple_activate_vdsm().
 */
VELDA5_API void VELDA5_CALL velda5_vdsm_disconnect(void);

/** A VELDA5_SERVICE_STATE_; OFFLINE while the manager has not been created. It is ONLINE while it waits, registered. */
VELDA5_API uint32_t VELDA5_CALL velda5_vdsm_get_connection_state(void);

/* The custom developer string of the Microsoft Store */

/** The text is valid while the callback runs. */
typedef void(VELDA5_CALL* velda5_custom_dev_string_callback)(const char* text);

/** Creates the session that fetches the string.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED  The library is not started, or the dispatcher's setting is not valid.
 *  @retval VELDA5_SDK_BUSY             The session exists already. */
VELDA5_API uint32_t VELDA5_CALL velda5_xbox_xstore_custom_dev_string_create_once(
    const char* title_secret, velda5_session_state_callback state_callback);

/** Fetches the string of an Xbox user. The session goes CONNECTING, and then DISCONNECTING without ever being ONLINE.
 *
 *  The callback runs inside velda5_update(), and only on success. A failure is told to the state callback.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED  The session has not been created.
 *  @retval VELDA5_SDK_INVALID_STATE    A request is running, and goes on undisturbed. */
VELDA5_API uint32_t VELDA5_CALL
velda5_xbox_xstore_custom_dev_string_request(const char* xsts_token, velda5_custom_dev_string_callback callback);

/** Gives up the running request, if there is one. */
VELDA5_API void VELDA5_CALL velda5_xbox_xstore_custom_dev_string_disconnect(void);

/** A VELDA5_SERVICE_STATE_; OFFLINE while the session has not been created. */
VELDA5_API uint32_t VELDA5_CALL velda5_xbox_xstore_custom_dev_string_get_connection_state(void);

VELDA5_END_DECLS

#endif
