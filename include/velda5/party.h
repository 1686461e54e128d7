/* Parties: the player's party, its invites and its join codes.
 *
 * Presence must be connected (velda5/presence.h) for any operation that changes something; otherwise it returns
 * VELDA5_SDK_NOT_INITIALIZED. An operation that returns VELDA5_SUCCESS has sent its request, and its result callback
 * runs once, inside velda5_update(), with the backend's answer (at once, with VELDA5_SDK_INTERNAL_ERROR, when too many
 * calls are in flight); any other return is a refusal, after which the callback never runs. A success only means that
 * the backend took the request: the party itself changes when the backend pushes it, and the party-update subscription
 * then receives it.
 *
 * Every operation but the subscriptions returns VELDA5_SDK_NOT_INITIALIZED, null or an empty list when `client` is not
 * a client session, and VELDA5_SDK_NO_SERVICE_ENDPOINT when the session is not online. */

#ifndef VELDA5_PARTY_H
#define VELDA5_PARTY_H

#include "api.h"
#include "presence.h"
#include "session.h"

VELDA5_BEGIN_DECLS

/** Who may invite. */
#define VELDA5_PARTY_INVITE_DELEGATION_OWNER 0u
#define VELDA5_PARTY_INVITE_DELEGATION_EVERYONE 1u
/** Who may join without an invite. */
#define VELDA5_PARTY_JOIN_DELEGATION_DISABLED 0u
#define VELDA5_PARTY_JOIN_DELEGATION_EVERYONE 1u
#define VELDA5_PARTY_JOIN_DELEGATION_ALLOWED_USERS 2u

/** How an invited player answered. */
#define VELDA5_PARTY_INVITE_ANSWER_ACCEPTED 0u
#define VELDA5_PARTY_INVITE_ANSWER_ACCEPT_FAILED 1u
#define VELDA5_PARTY_INVITE_ANSWER_REJECTED 2u

typedef struct velda5_party_settings
{
    int32_t party_max_count;
    /** A VELDA5_PARTY_INVITE_DELEGATION_ value. */
    uint32_t invite_delegation;
    /** A VELDA5_PARTY_JOIN_DELEGATION_ value. */
    uint32_t join_delegation;
    /** Non-zero: the party may be joined. */
    uint8_t joinable;
    uint8_t disband_on_owner_leave;
} velda5_party_settings;

typedef struct velda5_party_create_params
{
    velda5_party_settings settings;
    /** The party's data; null is empty. */
    const char* data;
    /** The creating player's own member data; null is empty. */
    const char* member_data;
} velda5_party_create_params;

/** No text of a result is null. */
typedef struct velda5_party_member
{
    char* user_id;
    char* data;
    char* static_data;
    uint8_t is_owner;
    int32_t sort_index;
    /** The member is the player of this session. */
    uint8_t is_local;
} velda5_party_member;

/** The player's party as the backend last pushed it: empty texts, zeros and no members while the player is in none.
 *  Yours: hand it to velda5_release_party_status(). */
typedef struct velda5_party_status
{
    char* id;
    /** As the backend confirmed it, which may lag behind velda5_party_set_data(). */
    char* data;
    char* join_code;
    int32_t party_max_count;
    uint32_t invite_delegation;
    uint32_t join_delegation;
    uint8_t joinable;
    uint8_t disband_on_owner_leave;
    /** By user id, ascending; null when there are none. */
    velda5_party_member* members;
    uint64_t members_count;
} velda5_party_status;

/** Yours: hand it to velda5_release_string_array(). `items` is null when there are none. */
typedef struct velda5_string_array
{
    char** items;
    uint64_t count;
} velda5_string_array;

/** Tells of another player, by user id; the text is valid while it runs. */
typedef void(VELDA5_CALL* velda5_party_user_callback)(velda5_session* client, const char* user_id);
/** An invited player answered with a VELDA5_PARTY_INVITE_ANSWER_ value. */
typedef void(VELDA5_CALL* velda5_party_invite_answer_callback)(velda5_session* client, const char* user_id,
                                                               uint32_t answer);
/** The party changed; the status is yours, to hand to velda5_release_party_status(). */
typedef void(VELDA5_CALL* velda5_party_update_callback)(velda5_session* client, velda5_party_status* status);

/** Creates a party led by the player. VELDA5_SDK_INVALID_PARAMETER for null `params`. */
VELDA5_API uint32_t VELDA5_CALL velda5_party_create(velda5_session* client, const velda5_party_create_params* params,
                                                    const velda5_result_callback* callback);
/** Ends the party for everyone. VELDA5_SDK_NOT_AN_OWNER unless the player leads it. */
VELDA5_API uint32_t VELDA5_CALL velda5_party_disband(velda5_session* client, const velda5_result_callback* callback);

/** Invites a player. VELDA5_SDK_NOT_A_MEMBER outside a party; VELDA5_SDK_NOT_AN_OWNER for a member who does not lead
 *  it, unless the party lets everyone invite; VELDA5_SDK_MAX_COUNT_LIMIT when it is full; VELDA5_SDK_INVALID_STATE when
 *  the player is invited already. */
VELDA5_API uint32_t VELDA5_CALL velda5_party_invite_send(velda5_session* client, const char* user_id,
                                                         const velda5_result_callback* callback);
/** Takes an invite back. The same refusals, but for a full party; VELDA5_SDK_INVALID_STATE when the player is not
 *  invited. */
VELDA5_API uint32_t VELDA5_CALL velda5_party_invite_revoke(velda5_session* client, const char* user_id,
                                                           const velda5_result_callback* callback);
/** Accepts the invite from `user_id`. VELDA5_SDK_NOT_FOUND when there is none, or an answer to it is under way. */
VELDA5_API uint32_t VELDA5_CALL velda5_party_invite_accept(velda5_session* client, const char* user_id,
                                                           const velda5_result_callback* callback);
/** Declines the invite from `user_id`, with the refusals of velda5_party_invite_accept(). */
VELDA5_API uint32_t VELDA5_CALL velda5_party_invite_reject(velda5_session* client, const char* user_id,
                                                           const velda5_result_callback* callback);

/** The leader's operations: VELDA5_SDK_NOT_A_MEMBER outside a party, VELDA5_SDK_NOT_AN_OWNER for another member. */
VELDA5_API uint32_t VELDA5_CALL velda5_party_remove_member(velda5_session* client, const char* user_id,
                                                           const velda5_result_callback* callback);
/** Hands the lead to the member `user_id`. */
VELDA5_API uint32_t VELDA5_CALL velda5_party_set_leader(velda5_session* client, const char* user_id,
                                                        const velda5_result_callback* callback);
/** VELDA5_SDK_INVALID_PARAMETER for null `settings`. */
VELDA5_API uint32_t VELDA5_CALL velda5_party_set_settings(velda5_session* client, const velda5_party_settings* settings,
                                                          const velda5_result_callback* callback);
/** Only stored: the latest value is sent at most once a second, while presence is connected. */
VELDA5_API uint32_t VELDA5_CALL velda5_party_set_data(velda5_session* client, const char* data);
/** Has the backend give the party a new join code, which the next party update carries. As the leader's operations:
 *  VELDA5_SDK_NOT_A_MEMBER outside a party, VELDA5_SDK_NOT_AN_OWNER for another member. */
VELDA5_API uint32_t VELDA5_CALL velda5_party_join_code_generate(velda5_session* client,
                                                                const velda5_result_callback* callback);
/** Has the backend take the join code back: the next party update carries none, and the old code lets nobody in.
 *  The refusals of velda5_party_join_code_generate(). */
VELDA5_API uint32_t VELDA5_CALL velda5_party_join_code_reset(velda5_session* client,
                                                             const velda5_result_callback* callback);

/** The player's own member data, likewise stored and sent; any member may set it. */
VELDA5_API uint32_t VELDA5_CALL velda5_party_set_member_data(velda5_session* client, const char* data);

/** Joins the party that the code names. */
VELDA5_API uint32_t VELDA5_CALL velda5_party_join_code_use(velda5_session* client, const char* join_code,
                                                           const velda5_result_callback* callback);
/** VELDA5_SDK_NOT_A_MEMBER outside a party. */
VELDA5_API uint32_t VELDA5_CALL velda5_party_leave(velda5_session* client, const velda5_result_callback* callback);
/** Joins the party of `user_id`, as its settings allow. */
VELDA5_API uint32_t VELDA5_CALL velda5_party_join(velda5_session* client, const char* user_id,
                                                  const velda5_result_callback* callback);

/** Null when `client` is not a client session, or when memory ran out. */
VELDA5_API velda5_party_status* VELDA5_CALL velda5_party_get_status(velda5_session* client);
/** The players whom the player invited and who have not answered, ascending. Never null, unless memory has run out:
 *  empty when `client` is not a client session. */
VELDA5_API velda5_string_array* VELDA5_CALL velda5_party_get_invited_users(velda5_session* client);
/** The players whose invites wait for an answer. Never null, unless memory has run out: empty when `client` is not a
 *  client session. */
VELDA5_API velda5_string_array* VELDA5_CALL velda5_party_get_received_invites(velda5_session* client);

/** Each replaces the earlier callback of its kind; null ends the notices. They run inside velda5_update(). */
/** An invite arrived from `user_id`. */
VELDA5_API void VELDA5_CALL velda5_party_subscribe_on_get_invite(velda5_session* client,
                                                                 velda5_party_user_callback callback);
/** `user_id` took its invite back. */
VELDA5_API void VELDA5_CALL velda5_party_subscribe_on_get_revoke(velda5_session* client,
                                                                 velda5_party_user_callback callback);
/** The backend confirmed the player's acceptance of the invite from `user_id`. */
VELDA5_API void VELDA5_CALL velda5_party_subscribe_on_invite_accept_confirmed(velda5_session* client,
                                                                              velda5_party_user_callback callback);
/** The backend confirmed the player's rejection of the invite from `user_id`. */
VELDA5_API void VELDA5_CALL velda5_party_subscribe_on_invite_reject_confirmed(velda5_session* client,
                                                                              velda5_party_user_callback callback);
/** A player whom the player invited answered. */
VELDA5_API void VELDA5_CALL velda5_party_subscribe_on_get_invite_answer(velda5_session* client,
                                                                        velda5_party_invite_answer_callback callback);
/** Each pushed change of the party, while presence is connected. */
VELDA5_API void VELDA5_CALL velda5_party_subscribe_on_party_update(velda5_session* client,
                                                                   velda5_party_update_callback callback);

/** Each takes the address of your pointer, frees the record with all it holds and sets the pointer to null. Null, or a
 *  pointer to null, does nothing. */
VELDA5_API void VELDA5_CALL velda5_release_party_status(velda5_party_status** status);
/** The list of velda5_party_get_invited_users() or velda5_party_get_received_invites(). */
VELDA5_API void VELDA5_CALL velda5_release_string_array(velda5_string_array** array);

VELDA5_END_DECLS

#endif
