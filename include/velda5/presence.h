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
    void(VELDA5_CALL* function)(uint32_t code, void* context);
} velda5_result_callback;

/** A variant of a game session. */
typedef struct velda5_matchmake_variant
{
    const char* id;
    const char* value;
} velda5_matchmake_variant;

typedef struct velda5_matchmake_session_member
{
    const char* user_id;
    const char* data;
    const char* static_data;
    uint8_t is_owner;
    /** The member is the signed-in player. */
    uint8_t is_local;
    int32_t sorting_index;
    const char* group_id;
    int32_t team_id;
} velda5_matchmake_session_member;

/** A game session. No text is null; an empty array is null, with a count of 0. */
typedef struct velda5_matchmake_session_data
{
    const char* id;
    const char* data;
    int32_t max_players;
    /** 1 when players may join while it runs. */
    uint32_t jip;
    /** Who may join: 0 nobody, 1 everyone, 2 the allowed players. */
    uint32_t join_delegation;
    velda5_matchmake_variant* variants;
    uint64_t variants_count;
    velda5_matchmake_session_member* members;
    uint64_t members_count;
} velda5_matchmake_session_data;

/** Another player's presence, as the presence service last told it. Yours: hand it to
 *  velda5_release_presence_user_presence_data(). */
typedef struct velda5_presence_user_presence_data
{
    const char* user_id;
    uint8_t is_online;
    uint8_t is_invitable;
    /** The text that the player connected presence with. */
    const char* static_data;
    /** The game session that the player is in: none or one. */
    velda5_matchmake_session_data* sessions;
    uint64_t sessions_count;
} velda5_presence_user_presence_data;

/** Yours: hand it to velda5_release_presence_users_presence(). */
typedef struct velda5_presence_users_presence
{
    /** In the order of the answer. */
    velda5_presence_user_presence_data* users;
    uint64_t users_count;
} velda5_presence_users_presence;

/** The completion of velda5_presence_get_users_presence_data(): `function`, if not null, is called with the code, the
 *  context and the players' presence, which is empty after a failure and yours in any case; null only with
 *  VELDA5_SDK_INTERNAL_ERROR, when memory ran out. */
typedef struct velda5_presence_users_presence_callback
{
    void* context;
    void(VELDA5_CALL* function)(uint32_t code, void* context, velda5_presence_users_presence* users);
} velda5_presence_users_presence_callback;

/** Tells of each player's presence that the library learns, inside velda5_update(). The record is yours: hand it to
 *  velda5_release_presence_user_presence_data(). */
typedef void(VELDA5_CALL* velda5_presence_user_presence_data_update_callback)(velda5_session* client,
                                                                              velda5_presence_user_presence_data* data);

/** Tells of a change of the presence connection to another VELDA5_SERVICE_STATE_, inside velda5_update(), and inside
 *  velda5_term(), which ends the connection with OFFLINE, 0 and "service reset". It may call the library. The message
 *  is valid while it runs.
 *
 *  When the push stream cannot be opened, the stream's error code and "push connect failed" come with OFFLINE while
 *  presence is connecting. Once it is ONLINE, they come with DISCONNECTING, and OFFLINE follows with 0 and
 *  "service reset" when the presence service has answered. (A Connect call that was still on its way when the stream
 *  failed is finished: its answer brings ONLINE, then DISCONNECTING with 0 and "SHOULD_BE_DISCONNECTING".) Any
 *  disconnection that has ended comes with OFFLINE, 0 and "service reset". */
typedef void(VELDA5_CALL* velda5_presence_state_callback)(velda5_session* client, uint32_t state, uint32_t error_code,
                                                          const char* message);

/** Asks for the presence connection, with the text that other players see as the player's static data. A second call
 *  replaces the callback and the text, which the next connection carries. Does nothing unless `client` is a client
 *  session. */
VELDA5_API void VELDA5_CALL velda5_presence_connect(velda5_session* client,
                                                    velda5_presence_state_callback state_callback,
                                                    const char* static_property);

/** Ends the presence connection, or the wish for one, and drops the state callback: the game is told nothing more.
 *  Does nothing unless `client` is a client session. */
VELDA5_API void VELDA5_CALL velda5_presence_disconnect(velda5_session* client);

/** Asks the presence service for the presence of 1 to 63 players. Their presence is also stored for
 *  velda5_presence_retrieve_cached_user_presence_data(), and told to the update subscription, before the callback runs.
 *
 *  The callback runs once, inside velda5_update(), if and only if the result is VELDA5_SUCCESS (at once, with
 *  VELDA5_SDK_INTERNAL_ERROR, when too many calls are in flight). A null array is empty.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED      `client` is not a client session.
 *  @retval VELDA5_SDK_INVALID_STATE        Presence is not connected.
 *  @retval VELDA5_SDK_INVALID_PARAMETER    No user id is given, or more than 63.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The session has no way to the presence service. */
VELDA5_API uint32_t VELDA5_CALL
velda5_presence_get_users_presence_data(velda5_session* client, const char* const* user_ids, uint64_t user_ids_count,
                                        const velda5_presence_users_presence_callback* callback);

/** What the library holds of the player's presence, at once, in any state of the connection: null when it holds
 *  nothing, for a null user id, or when memory ran out. A player that it holds nothing of, or whose presence is older
 * than 35 s (or last asked for more than 15 s ago), is asked for at the next refresh, which goes out within a second
 * while presence is connected. Yours: hand it to velda5_release_presence_user_presence_data(). */
VELDA5_API velda5_presence_user_presence_data* VELDA5_CALL
velda5_presence_retrieve_cached_user_presence_data(velda5_session* client, const char* user_id);

/** Replaces the function told of each player's presence that the library learns; null ends it. */
VELDA5_API void VELDA5_CALL velda5_presence_subscribe_user_presence_data_update(
    velda5_session* client, velda5_presence_user_presence_data_update_callback callback);

/** Take the address of your pointer, which is null afterwards. Null does nothing. */
VELDA5_API void VELDA5_CALL velda5_release_presence_user_presence_data(velda5_presence_user_presence_data** data);
/** Likewise, for a list of players' presence with all that it holds. */
VELDA5_API void VELDA5_CALL velda5_release_presence_users_presence(velda5_presence_users_presence** users);

VELDA5_END_DECLS

#endif
