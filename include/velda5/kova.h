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
typedef void (*velda5_kova_state_callback)(uint32_t state, uint32_t error_code, const char* message);

/** Creates the studio's session, OFFLINE, on the dispatcher that the kind of velda5_kova_environment selects. A null
 *  secret is empty. The callback, which may be null, is kept for the session's life.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED  The library is not started, or the dispatcher's setting is no valid host and
 *                                      port (which is logged); a later call may try again.
 *  @retval VELDA5_SDK_BUSY             The session exists already, and keeps its callback. */
VELDA5_API uint32_t velda5_kova_create_once(const char* title_secret, velda5_kova_state_callback state_callback);

/** Starts to sign in with a developer's login, which also becomes the facts' ACCOUNT_NAME and so appears in the log.
 *
 *  For this and every other provider, the state callback tells how it goes; the sign-in starts with the next frame.
 *  An empty credential ends the sign-in there, with VELDA5_SDK_INVALID_PARAMETER.
 *
 *  To reconnect, call it when told OFFLINE, or between two frames while the session is DISCONNECTING.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED  The session has not been created.
 *  @retval VELDA5_SDK_INVALID_STATE    The session's last sign-in is still wanted, running or signed in. */
VELDA5_API uint32_t velda5_kova_connect_developer(const char* login);
/** The ticket may be empty.
 *
 *  @retval VELDA5_SDK_INVALID_PARAMETER  `ticket` is null, but its size is not 0. */
VELDA5_API uint32_t velda5_kova_connect_steam(const uint8_t* ticket, uint64_t ticket_size);
VELDA5_API uint32_t velda5_kova_connect_epic_online_services(const char* access_token);
VELDA5_API uint32_t velda5_kova_connect_xbox(const char* xsts_token);
/** The Microsoft Store's token may be empty. */
VELDA5_API uint32_t velda5_kova_connect_xbox_xstore(const char* xsts_token, const char* store_token);
VELDA5_API uint32_t velda5_kova_connect_psn_token(const char* id_token);
VELDA5_API uint32_t velda5_kova_connect_psn_code(const char* code, uint32_t issuer_id);
VELDA5_API uint32_t velda5_kova_connect_nintendo(const char* identity_token);
VELDA5_API uint32_t velda5_kova_connect_stadia(const char* player_token);

/** Has the session sign out, by the next frame. Keep calling velda5_update() until it is OFFLINE. It does nothing to a
 *  session that is not connecting or online, nor before the session is created. */
VELDA5_API void velda5_kova_disconnect(void);
/** A VELDA5_SERVICE_STATE_; OFFLINE while the session has not been created. */
VELDA5_API uint32_t velda5_kova_get_connection_state(void);

/* The next three texts are never null. They are the session's own, and are valid until the next velda5_update() or
 * velda5_term(); they are empty before the first sign-in, and while the session has not been created. */
/** The player's id at the studio; empty again after the sign-out. */
VELDA5_API const char* velda5_kova_get_velda_user_id(void);
/** The studio backend's id of the last sign-in. */
VELDA5_API const char* velda5_kova_get_kernel_session_id_string(void);
/** The first five characters of that id, to show on screen for support. */
VELDA5_API const char* velda5_kova_get_kernel_session_id_visual_alias(void);

VELDA5_END_DECLS

#endif
