/* The studio's session: signing a player in to the studio's services, which have their own dispatcher, sign-in and
 * tokens, apart from the platform's. There is one such session; the functions find it by themselves.
 *
 * It goes from OFFLINE through CONNECTING to ONLINE, and ends, from either of these, through DISCONNECTING. It keeps
 * its token fresh by itself, but never reconnects by itself. The studio's services, in the other kova headers, are
 * reached through it while it is ONLINE. */

#ifndef VELDA5_KOVA_H
#define VELDA5_KOVA_H

#include "api.h"
#include "core.h"

VELDA5_BEGIN_DECLS

/** Tells of a change to another VELDA5_SERVICE_STATE_, never twice for the same one. It may call the library, and runs
 *  inside velda5_update(), or inside the call that connects for the change to CONNECTING. The message is valid while it
 *  runs.
 *
 *  Why a session ends is told with DISCONNECTING; the code is VELDA5_SUCCESS if the game asked for it. */
typedef void(VELDA5_CALL* velda5_kova_state_callback)(uint32_t state, uint32_t error_code, const char* message);

/** Creates the studio's session, OFFLINE, on the dispatcher that the kind of velda5_kova_environment selects. A null
 *  secret is empty. The callback, which may be null, is kept for the session's life.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED  The library is not started, or the dispatcher's setting is no valid host and
 *                                      port (which is logged); a later call may try again.
 *  @retval VELDA5_SDK_BUSY             The session exists already, and keeps its callback. */
VELDA5_API uint32_t VELDA5_CALL velda5_kova_create_once(const char* title_secret,
                                                        velda5_kova_state_callback state_callback);

/** Starts to sign in with a developer's login, which also becomes the facts' ACCOUNT_NAME and so appears in the log.
 *
 *  For this and every other provider, the state callback tells how it goes; the sign-in starts with the next frame.
 *  An empty credential ends the sign-in there, with VELDA5_SDK_INVALID_PARAMETER.
 *
 *  To reconnect, call it when told OFFLINE, or between two frames while the session is DISCONNECTING.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED  The session has not been created.
 *  @retval VELDA5_SDK_INVALID_STATE    The session's last sign-in is still wanted, running or signed in. */
VELDA5_API uint32_t VELDA5_CALL velda5_kova_connect_developer(const char* login);
/** The ticket may be empty.
 *
 *  @retval VELDA5_SDK_INVALID_PARAMETER  `ticket` is null, but its size is not 0. */
VELDA5_API uint32_t VELDA5_CALL velda5_kova_connect_steam(const uint8_t* ticket, uint64_t ticket_size);
/** With the Epic Online Services access token. */
VELDA5_API uint32_t VELDA5_CALL velda5_kova_connect_epic_online_services(const char* access_token);
/** With the Xbox Live XSTS token. */
VELDA5_API uint32_t VELDA5_CALL velda5_kova_connect_xbox(const char* xsts_token);
/** The Microsoft Store's token may be empty. */
VELDA5_API uint32_t VELDA5_CALL velda5_kova_connect_xbox_xstore(const char* xsts_token, const char* store_token);
/** With the PlayStation Network's id token. */
VELDA5_API uint32_t VELDA5_CALL velda5_kova_connect_psn_token(const char* id_token);
/** With the PlayStation Network's authorization code, and the issuer id that came with it. */
VELDA5_API uint32_t VELDA5_CALL velda5_kova_connect_psn_code(const char* code, uint32_t issuer_id);
/** With the Nintendo account's identity token. */
VELDA5_API uint32_t VELDA5_CALL velda5_kova_connect_nintendo(const char* identity_token);
/** With the Stadia player's token. */
VELDA5_API uint32_t VELDA5_CALL velda5_kova_connect_stadia(const char* player_token);

/** Has the session sign out, by the next frame. Keep calling velda5_update() until it is OFFLINE. It does nothing to a
 *  session that is not connecting or online, nor before the session is created. */
VELDA5_API void VELDA5_CALL velda5_kova_disconnect(void);
/** A VELDA5_SERVICE_STATE_; OFFLINE while the session has not been created. */
VELDA5_API uint32_t VELDA5_CALL velda5_kova_get_connection_state(void);

/* The next three texts are never null. They are the session's own, and are valid until the next velda5_update() or
 * velda5_term(); they are empty before the first sign-in, and while the session has not been created. */
/** The player's id at the studio; empty again after the sign-out. */
VELDA5_API const char* VELDA5_CALL velda5_kova_get_velda_user_id(void);
/** The studio backend's id of the last sign-in. */
VELDA5_API const char* VELDA5_CALL velda5_kova_get_kernel_session_id_string(void);
/** The first five characters of that id, to show on screen for support. */
VELDA5_API const char* VELDA5_CALL velda5_kova_get_kernel_session_id_visual_alias(void);

/* The studio's telemetry: typed events with JSON parameters, for the studio's telemetry service. They leave in packs
 * while the studio's session is online, and wait until then as the platform's do (see telemetry.h). */

/** Writes an event into the studio's stream, and gives it a new UUID. The parameters are passed on unread. It never
 *  waits, and any thread may call it, as velda5_telemetry_typed_event().
 *
 *  The stream has a store of its own, which is cut into packs as the platform's is. A thread that needs a chunk of it
 *  when none is free reuses its own oldest one: the event is stored and the result is true, but the events that were
 *  in that chunk are lost, and nothing tells of it (see velda5_telemetry_typed_event()).
 *
 *  @return False when the event is not stored: the library is not started, the event takes 32768 bytes or more, the
 *          thread is one too many, the store has no free chunk and the thread holds none, or the thread's events are
 *          being packed at this very moment. */
VELDA5_API bool VELDA5_CALL velda5_kova_telemetry_event(const char* event_type, uint32_t version,
                                                        const char* json_params);
/** The studio's packs carry no properties of the game's: these two change nothing, and log that they are not
 *  implemented.
 *
 *  @return False when the library is not started, and true otherwise. */
VELDA5_API bool VELDA5_CALL velda5_kova_telemetry_context_add(const char* property_name, const char* property_value);
/** Likewise, for the removal of a property. */
VELDA5_API bool VELDA5_CALL velda5_kova_telemetry_context_remove(const char* property_name);

/* The custom developer string of the Microsoft Store, from the studio: a session of its own, apart from the studio's
 * session above and from the platform's of session.h. */

/** The text is valid while the callback runs. */
typedef void(VELDA5_CALL* velda5_kova_custom_dev_string_callback)(const char* custom_developer_string);

/** Creates the session that fetches the string, OFFLINE, on the studio's dispatcher.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED  The library is not started, or the dispatcher's setting is not valid.
 *  @retval VELDA5_SDK_BUSY             The session exists already. */
VELDA5_API uint32_t VELDA5_CALL velda5_kova_xbox_xstore_custom_dev_string_create_once(
    const char* title_secret, velda5_kova_state_callback state_callback);
/** Fetches the string of an Xbox user. The session goes CONNECTING, and then DISCONNECTING without ever being ONLINE.
 *
 *  The callback runs inside velda5_update(), and only on success. A failure is told to the state callback.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED  The session has not been created.
 *  @retval VELDA5_SDK_INVALID_STATE    A request is running, and goes on undisturbed. */
VELDA5_API uint32_t VELDA5_CALL velda5_kova_xbox_xstore_custom_dev_string_request(
    const char* xsts_token, velda5_kova_custom_dev_string_callback callback);
/** Gives up the running request, if there is one. */
VELDA5_API void VELDA5_CALL velda5_kova_xbox_xstore_custom_dev_string_disconnect(void);
/** A VELDA5_SERVICE_STATE_; OFFLINE while the session has not been created. Never ONLINE. */
VELDA5_API uint32_t VELDA5_CALL velda5_kova_xbox_xstore_custom_dev_string_get_connection_state(void);

VELDA5_END_DECLS

#endif
