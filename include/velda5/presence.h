/* Presence: the player's presence connection, which parties, matchmaking and other players' presence need.
 *
 * A client connects presence once the game has asked for it, the session is ONLINE and the session's push stream is
 * up. Presence never reconnects by itself after a failure: the game asks again. */

#ifndef VELDA5_PRESENCE_H
#define VELDA5_PRESENCE_H

#include "api.h"
#include "session.h"

VELDA5_BEGIN_DECLS

/** The game's result callback of a presence, party or matchmaking operation: `function`, if not null, is called once
 *  with the outcome's code and `context`, inside velda5_update(). The record is read during the call only. */
typedef struct velda5_result_callback
{
    void* context;
    void (*function)(uint32_t code, void* context);
} velda5_result_callback;

/** Tells of a change of the presence connection to another VELDA5_SERVICE_STATE_, inside velda5_update(). It may call
 *  the library. The message is valid while it runs.
 *
 *  OFFLINE comes with the reason: "push connect failed" with the push stream's error code when the stream could not be
 *  opened, "service reset" when a disconnection has ended. */
typedef void (*velda5_presence_state_callback)(velda5_session* client, uint32_t state, uint32_t error_code,
                                               const char* message);

/** Asks for the presence connection, with the text that other players see as the player's static data. A second call
 *  replaces the callback and the text, which the next connection carries. Does nothing unless `client` is a client
 *  session. */
VELDA5_API void velda5_presence_connect(velda5_session* client, velda5_presence_state_callback state_callback,
                                        const char* static_property);

/** Ends the presence connection, or the wish for one, and drops the state callback: the game is told nothing more.
 *  Does nothing unless `client` is a client session. */
VELDA5_API void velda5_presence_disconnect(velda5_session* client);

VELDA5_END_DECLS

#endif
