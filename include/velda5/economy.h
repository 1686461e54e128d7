/* The economy: the player's economy states (owned items, counters, texts) as the economy service last told them, the
 * offers that change them, the player's platform entitlements and transaction history, and the Vix extension's
 * discounted offers and play-time events.
 *
 * A client connects the economy once the game has asked for it, the session is ONLINE, the game configuration layers
 * are ready (the economy starts their initialisation itself) and the session's push stream is up. The service then
 * pushes each new transaction, which the library applies to its copy of the states and tells the game of. While the
 * game still wants it, the economy connects again by itself when the session has ended it for a failed call once it
 * was ONLINE, when the push stream has come back with a new token, and at the session's next sign-in. A push stream
 * that cannot be opened ends the game's wish, and a connection given up while it was connecting stays so: the game
 * asks again, as velda5_economy_connect() says.
 *
 * The codes that the callbacks receive are those of the calls, as they come. */

#ifndef VELDA5_ECONOMY_H
#define VELDA5_ECONOMY_H

#include "api.h"
#include "session.h"

VELDA5_BEGIN_DECLS

/* state_own_type */
#define VELDA5_ECONOMY_OWN_TYPE_UNKNOWN 0u
#define VELDA5_ECONOMY_OWN_TYPE_DONT_HAVE 1u
#define VELDA5_ECONOMY_OWN_TYPE_BOUGHT 2u
#define VELDA5_ECONOMY_OWN_TYPE_RENTED 3u

/* state_data_type */
#define VELDA5_ECONOMY_DATA_TYPE_UNKNOWN 0u
#define VELDA5_ECONOMY_DATA_TYPE_NUMERICAL 1u
#define VELDA5_ECONOMY_DATA_TYPE_TIME_BASED 2u
#define VELDA5_ECONOMY_DATA_TYPE_STRING 3u
#define VELDA5_ECONOMY_DATA_TYPE_VECTOR_STRING 4u

/* state_op_type */
#define VELDA5_ECONOMY_OP_TYPE_UNKNOWN 0u
#define VELDA5_ECONOMY_OP_TYPE_ADD 1u
#define VELDA5_ECONOMY_OP_TYPE_REMOVE 2u
#define VELDA5_ECONOMY_OP_TYPE_RENT 3u
#define VELDA5_ECONOMY_OP_TYPE_SET 4u
#define VELDA5_ECONOMY_OP_TYPE_SUB 5u
#define VELDA5_ECONOMY_OP_TYPE_REQUIRE 6u
#define VELDA5_ECONOMY_OP_TYPE_REQUIRELESS 7u

/** An offer to apply. A null text is empty. */
typedef struct velda5_economy_offer
{
    const char* offer_id;
    const char* reference_id;
} velda5_economy_offer;

typedef struct velda5_economy_vix_discount_offer
{
    const char* offer_id;
    const char* reference_id;
    /** Always sent, also when 0. */
    int64_t price;
    const char** discounts;
    uint64_t discounts_count;
} velda5_economy_vix_discount_offer;

typedef struct velda5_economy_vix_playtime_event
{
    const char* pit_id;
    int32_t active_seconds;
} velda5_economy_vix_playtime_event;

/** The value of one state. The backend sets the field that its data type needs; the others are empty. No text is
 *  null; an empty array is null, with a count of 0. */
typedef struct velda5_economy_state_value
{
    uint32_t state_own_type;
    uint32_t state_data_type;
    char* string_value;
    int64_t int64_value;
    char** vector_string_value;
    uint64_t vector_string_value_count;
} velda5_economy_state_value;

typedef struct velda5_economy_user_state
{
    char* state_uid;
    velda5_economy_state_value state_value;
} velda5_economy_user_state;

typedef struct velda5_economy_user_states
{
    velda5_economy_user_state* items;
    uint64_t count;
} velda5_economy_user_states;

typedef struct velda5_economy_extended_info_entry
{
    char* key;
    char* value;
} velda5_economy_extended_info_entry;

typedef struct velda5_economy_transaction_item
{
    char* state_uid;
    uint32_t state_op_type;
    velda5_economy_state_value prev_value;
    velda5_economy_state_value current_value;
    velda5_economy_extended_info_entry* extended_info;
    uint64_t extended_info_count;
} velda5_economy_transaction_item;

typedef struct velda5_economy_transaction
{
    int64_t id;
    char* offer_id;
    char* reference_id;
    velda5_economy_transaction_item* transaction_items;
    uint64_t transaction_items_count;
    velda5_economy_extended_info_entry* extended_info;
    uint64_t extended_info_count;
    /** Milliseconds since 1970, of whole seconds; 0 when the backend sent no time. */
    int64_t created_at;
} velda5_economy_transaction;

/** What one pushed update changed: its transactions, in the pushed order, and the states that they changed. */
typedef struct velda5_economy_update
{
    velda5_economy_transaction* transactions;
    uint64_t transactions_count;
    velda5_economy_user_state* user_states;
    uint64_t user_states_count;
} velda5_economy_update;

/** Tells of a change of the economy connection to another VELDA5_SERVICE_STATE_, with its code and reason, inside
 *  velda5_update() or inside the export that made the change, and inside velda5_term(), which ends the connection with
 *  OFFLINE, 0 and "service reset". The message is valid while it runs.
 *
 *  When the push stream cannot be opened, the stream's error code and "push connect failed" come with OFFLINE while
 *  the economy is connecting. Once it is ONLINE, they come with DISCONNECTING, and OFFLINE follows with 0 and
 *  "service reset" when the economy service has answered. (A Connect call that was still on its way when the stream
 *  failed is finished: its answer brings ONLINE, then DISCONNECTING with 0 and "SHOULD_BE_DISCONNECTING".) Any
 *  disconnection that has ended comes with OFFLINE, 0 and "service reset".
 *
 *  An OFFLINE that comes while the economy is connecting gives the connection up without making it idle: after
 *  velda5_economy_disconnect(), after "push connect failed", or with 0 and "component disconnect" when the session
 *  ended the economy as its Connect call failed. See velda5_economy_connect() for what the game does then. */
typedef void(VELDA5_CALL* velda5_economy_state_callback)(velda5_session* client, uint32_t state, uint32_t error_code,
                                                         const char* message);
/** Tells of the states that the economy holds once it is ONLINE (with no transaction), and of each pushed update that
 *  applied a transaction while it is. The update is yours: hand it to velda5_release_economy_update(). */
typedef void(VELDA5_CALL* velda5_economy_update_callback)(velda5_session* client, velda5_economy_update* update);
typedef void(VELDA5_CALL* velda5_economy_result_callback)(void* context, uint32_t error_code);
/** The transactions are yours, also when there are none: hand them to velda5_release_economy_transactions(). After
 *  a failure they are null, with a count of 0. */
typedef void(VELDA5_CALL* velda5_economy_transactions_callback)(velda5_economy_transaction* transactions,
                                                                uint64_t count, void* context, uint32_t error_code);

/** Asks for the economy connection, which starts once the session is ONLINE, and keeps both callbacks (which may be
 *  null) until velda5_economy_cleanup_connect_callbacks() or the next successful connect.
 *
 *  A connection that was told OFFLINE while it was connecting is given up, not idle: connect returns
 *  VELDA5_SDK_INVALID_STATE until the game calls velda5_economy_disconnect(), which makes it idle and tells nothing
 *  more, as OFFLINE was told already; then the game connects again. A Connect call that was still on its way ends
 *  the connection instead, unless the game disconnects first: its answer brings ONLINE, DISCONNECTING with 0 and
 *  "SHOULD_BE_DISCONNECTING", and then OFFLINE with 0 and "service reset", after which the connection is idle.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED  `client` is not a client session.
 *  @retval VELDA5_SDK_INVALID_STATE    The connection is not idle, or was given up as above; the callbacks kept are
 *                                      the earlier ones. */
VELDA5_API uint32_t VELDA5_CALL velda5_economy_connect(velda5_session* client,
                                                       velda5_economy_state_callback state_callback,
                                                       velda5_economy_update_callback update_callback);
/** Ends the economy connection, or the wish for it. The state callback hears of it, unless it was told OFFLINE
 *  already. VELDA5_SUCCESS for any client. */
VELDA5_API uint32_t VELDA5_CALL velda5_economy_disconnect(velda5_session* client);
/** Forgets both callbacks of velda5_economy_connect(): the game hears nothing more of the connection. */
VELDA5_API void VELDA5_CALL velda5_economy_cleanup_connect_callbacks(velda5_session* client);

/** Applies offers; the service pushes the transactions that result. The callback, if not null, runs once with
 *  `context` if and only if the result is VELDA5_SUCCESS.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED      `client` is not a client session.
 *  @retval VELDA5_SDK_INVALID_PARAMETER    No offer is given.
 *  @retval VELDA5_SDK_INVALID_STATE        The game configuration layers are not ready.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The session is not online. */
VELDA5_API uint32_t VELDA5_CALL velda5_economy_apply_offer(velda5_session* client, const velda5_economy_offer* offers,
                                                           uint64_t offers_count, void* context,
                                                           velda5_economy_result_callback callback);
/** Has the service turn the player's platform entitlements into transactions. As velda5_economy_apply_offer(), but
 *  for the offers. */
VELDA5_API uint32_t VELDA5_CALL velda5_economy_process_platform_entitlements(velda5_session* client, void* context,
                                                                             velda5_economy_result_callback callback);

/** Every state that the economy holds, in no particular order; empty for anything but a client session. Yours, also
 *  when empty: hand it to velda5_release_economy_user_states(). Null only when memory ran out. */
VELDA5_API velda5_economy_user_states* VELDA5_CALL velda5_economy_get_cached_states(velda5_session* client);
/** One state; one that is not held is not owned and of no type. Null for a null uid or anything but a client
 *  session, or when memory ran out. Yours: hand it to velda5_release_economy_user_state(). */
VELDA5_API velda5_economy_user_state* VELDA5_CALL velda5_economy_get_cached_state(velda5_session* client,
                                                                                  const char* state_uid);
/** The id of the last transaction that the states include; 0 for anything but a client session. */
VELDA5_API int64_t VELDA5_CALL velda5_economy_get_last_transaction_id(velda5_session* client);

/** Reads up to `count` transactions from `from_transaction_id` on (or, reversed, before `before_transaction_id`),
 *  as the service orders them. The cached states are not touched. The callback, if not null, runs once if and only if
 *  the result is VELDA5_SUCCESS.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED      `client` is not a client session.
 *  @retval VELDA5_SDK_INVALID_PARAMETER    The id is negative.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The session is not online. */
VELDA5_API uint32_t VELDA5_CALL velda5_economy_get_user_transactions(velda5_session* client,
                                                                     int64_t from_transaction_id, int64_t count,
                                                                     void* context,
                                                                     velda5_economy_transactions_callback callback);
/** As velda5_economy_get_user_transactions(), for up to `count` transactions before `before_transaction_id`. */
VELDA5_API uint32_t VELDA5_CALL
velda5_economy_get_user_transactions_reverse(velda5_session* client, int64_t before_transaction_id, int64_t count,
                                             void* context, velda5_economy_transactions_callback callback);

/** Applies discounted offers through the Vix extension. As velda5_economy_apply_offer(), except that
 *  VELDA5_SDK_NO_SERVICE_ENDPOINT means that the sign-in named no endpoint of the extension. */
VELDA5_API uint32_t VELDA5_CALL velda5_economy_vix_apply_offer(velda5_session* client,
                                                               const velda5_economy_vix_discount_offer* offers,
                                                               uint64_t offers_count, void* context,
                                                               velda5_economy_result_callback callback);
/** Reports play time through the Vix extension. With no event it sends nothing, never calls the callback and answers
 *  VELDA5_SUCCESS; otherwise as velda5_economy_vix_apply_offer() without the layers' check. */
VELDA5_API uint32_t VELDA5_CALL velda5_economy_vix_send_playtime_events(velda5_session* client,
                                                                        const velda5_economy_vix_playtime_event* events,
                                                                        uint64_t events_count, void* context,
                                                                        velda5_economy_result_callback callback);

/* Each takes back a result with all that it holds. Null does nothing. */
/** The `count` transactions of a transactions callback. */
VELDA5_API void VELDA5_CALL velda5_release_economy_transactions(velda5_economy_transaction* transactions,
                                                                uint64_t count);
/** The update of an update callback. */
VELDA5_API void VELDA5_CALL velda5_release_economy_update(velda5_economy_update* update);
/** The state of velda5_economy_get_cached_state(). */
VELDA5_API void VELDA5_CALL velda5_release_economy_user_state(velda5_economy_user_state* state);
/** The states of velda5_economy_get_cached_states(). */
VELDA5_API void VELDA5_CALL velda5_release_economy_user_states(velda5_economy_user_states* states);

VELDA5_END_DECLS

#endif
