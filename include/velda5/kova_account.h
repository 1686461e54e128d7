/* Linking the player of the kova session to a studio account. The game asks for a registration code, shows its link
 * or its QR code image, and the library asks the backend for the code's status on the backend's schedule until the
 * account is linked or the schedule runs out. A state listener hears every step. */

#ifndef VELDA5_KOVA_ACCOUNT_H
#define VELDA5_KOVA_ACCOUNT_H

#include "api.h"

VELDA5_BEGIN_DECLS

/** The states of the account link. */
/** No code is out: none was asked for, the schedule ran out, the backend's answer was of no use, the call failed, or
 *  the link was reset. */
#define VELDA5_KOVA_ACCOUNT_LINK_STATE_NONE 0u
/** A code is out and not yet used (or the backend says that it has timed out); its status is polled. */
#define VELDA5_KOVA_ACCOUNT_LINK_STATE_POLLING 1u
/** The account has been linked with the code. Another code may be asked for. */
#define VELDA5_KOVA_ACCOUNT_LINK_STATE_LINKED 2u
/** A code has been asked for. */
#define VELDA5_KOVA_ACCOUNT_LINK_STATE_REQUESTING 3u
/** The backend gave no code, as the account was linked already. No code is asked for until the link is reset. */
#define VELDA5_KOVA_ACCOUNT_LINK_STATE_ALREADY_LINKED 4u

/** How the game is to show the QR code, as the backend says. */
#define VELDA5_KOVA_QR_CODE_SYSTEM_MODE_NORMAL 0u
#define VELDA5_KOVA_QR_CODE_SYSTEM_MODE_TURN_OFF 1u

/** What velda5_kova_account_get_status() gives. Its pointers point into the library's own record: they show its
 *  current contents until it next changes (inside velda5_update(), or by velda5_kova_account_connect(),
 *  velda5_kova_account_disconnect() or the end of the kova session's sign-in), and stay readable until velda5_term().
 *  Copy what you keep. */
typedef struct velda5_kova_account_status
{
    /** A VELDA5_KOVA_ACCOUNT_LINK_STATE_*. */
    uint32_t link_state;
    /** Of the last code. */
    const char* registration_link;
    /** The bytes of the last code's QR code image, a PNG, as the backend sent them. Not to be read when
     *  `qr_code_png_size` is 0. */
    const uint8_t* qr_code_png;
    uint32_t qr_code_png_size;
    /** Until the last code expires, as of this call; 0 once it has. */
    uint32_t remaining_seconds;
    /** A VELDA5_KOVA_QR_CODE_SYSTEM_MODE_*, or another number as the backend sent it. */
    uint32_t qr_system_mode;
    /** Of the linked studio account, once the backend has named one. */
    const char* username;
    const char* username_postfix;
    const char* avatar_link;
} velda5_kova_account_status;

/** Hears each new VELDA5_KOVA_ACCOUNT_LINK_STATE_*: inside velda5_update(), inside the calls below that say so, and
 *  inside velda5_term(), which resets the link: the listener then hears VELDA5_KOVA_ACCOUNT_LINK_STATE_NONE, unless
 *  the link was NONE already. */
typedef void(VELDA5_CALL* velda5_kova_account_listener)(uint32_t link_state);
/** Runs once, when the status holds what came of velda5_kova_account_get_link(): inside a later velda5_update(), or
 *  inside a call that resets the link, velda5_term() included, which runs every callback that still waits. */
typedef void(VELDA5_CALL* velda5_kova_account_link_callback)(void);

/** Starts to follow the account link with the listener, which replaces an earlier one (null: none), and resets the
 *  link. When the link was not VELDA5_KOVA_ACCOUNT_LINK_STATE_NONE the listener hears that state before this returns.
 *  Without a kova session this does nothing. */
VELDA5_API void VELDA5_CALL velda5_kova_account_connect(velda5_kova_account_listener listener);

/** Drops the listener and resets the link, telling nobody. Without a kova session this does nothing. */
VELDA5_API void VELDA5_CALL velda5_kova_account_disconnect(void);

/** Asks for a registration code, unless one is out or asked for already, or the account was linked already.
 *
 *  When a code is asked for, the listener hears VELDA5_KOVA_ACCOUNT_LINK_STATE_REQUESTING before this returns. The
 *  callback, if any, runs once, inside a later velda5_update() (or a reset of the link), if and only if the result is
 *  VELDA5_SUCCESS: the status then holds what came of it.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED      There is no kova session, or velda5_kova_account_connect() has not been
 *                                          called, or velda5_kova_account_disconnect() came after it.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The kova session is not online, or has no endpoint for the service. */
VELDA5_API uint32_t VELDA5_CALL velda5_kova_account_get_link(velda5_kova_account_link_callback callback);

/** The link's status, with the seconds that remain as of this call. Without a kova session every member is 0 and
 *  every pointer null; with one, the texts are never null. */
VELDA5_API velda5_kova_account_status VELDA5_CALL velda5_kova_account_get_status(void);

VELDA5_END_DECLS

#endif
