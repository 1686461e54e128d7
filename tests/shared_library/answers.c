/* What every export answers, in a form that two answers can be compared in: the answers of a library that is not
 * started against those of one that has been abandoned at an unload, which must be the same but for a code, which is
 * then VELDA5_SDK_INVALID_STATE. Every argument is null or 0. Left out are velda5_init(), the verbose setting, which
 * would change every later start, velda5_fact_v(), which is velda5_fact() with its list, and the reads of the
 * backend's clock, which moves. A state is a number, which must be the same, and so is the code of velda5_fact_flush(),
 * which is always VELDA5_SUCCESS. */

#include "answers.h"

#include "check.h"
#include "loader.h"

#include <velda5/velda5.h>

#include <inttypes.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

/* Each entry: how its answer is told, the export, and its arguments. */
#define EXPORTS(X)                                                                                                     \
    /* abstract_data.h */                                                                                              \
    X(CODE, velda5_request_data, (NULL, NULL, 0, NULL, NULL))                                                          \
    X(CODE, velda5_request_own_data, (NULL, NULL, NULL, NULL))                                                         \
    X(CODE, velda5_request_own_data_array, (NULL, NULL, 0, NULL, NULL))                                                \
    X(CODE, velda5_set_data, (NULL, NULL, 0, NULL, NULL))                                                              \
    X(CODE, velda5_set_own_data, (NULL, NULL, NULL, NULL, NULL))                                                       \
    X(CODE, velda5_set_own_data_array, (NULL, NULL, 0, NULL, NULL))                                                    \
    X(CODE, velda5_server_request_data, (NULL, 0, NULL, NULL))                                                         \
    X(CODE, velda5_server_set_data, (NULL, 0, NULL, NULL))                                                             \
    X(NOTHING, velda5_release_abstract_data_key_record_array, (NULL, 0))                                               \
    /* challenges.h */                                                                                                 \
    X(CODE, velda5_challenges_get, (NULL, NULL, NULL))                                                                 \
    X(NOTHING, velda5_challenges_client_status_release, (NULL))                                                        \
    X(CODE, velda5_server_challenges_register_users, (NULL, 0))                                                        \
    X(CODE, velda5_server_challenges_remove_users, (NULL, 0))                                                          \
    X(CODE, velda5_server_challenges_submit_user_event, (NULL, 0))                                                     \
    /* core.h */                                                                                                       \
    X(NOTHING, velda5_update, ())                                                                                      \
    X(NOTHING, velda5_term, ())                                                                                        \
    X(NUMBER, velda5_is_initialized, ())                                                                               \
    X(NUMBER, velda5_is_executing_requests, ())                                                                        \
    X(CODE, velda5_disconnect_everything, ())                                                                          \
    X(NOTHING, velda5_scarlett_disable_xcurl_init, ())                                                                 \
    X(TEXT, velda5_get_sdk_version, ())                                                                                \
    X(TEXT, velda5_get_error_message, (0))                                                                             \
    X(NOTHING, velda5_retreive_memory_status, (NULL))                                                                  \
    /* diagnostics.h */                                                                                                \
    X(CODE, velda5_diagnostics_crash_dump_upload, (NULL, NULL))                                                        \
    X(CODE, velda5_diagnostics_get_crash_reporter_user_token, (NULL))                                                  \
    X(NOTHING, velda5_diagnostics_release_crash_reporter_user_token, (NULL))                                           \
    X(CODE, velda5_diagnostics_crash_dump_upload_user_token, (NULL, NULL, NULL))                                       \
    /* economy.h */                                                                                                    \
    X(CODE, velda5_economy_connect, (NULL, NULL, NULL))                                                                \
    X(CODE, velda5_economy_disconnect, (NULL))                                                                         \
    X(NOTHING, velda5_economy_cleanup_connect_callbacks, (NULL))                                                       \
    X(CODE, velda5_economy_apply_offer, (NULL, NULL, 0, NULL, NULL))                                                   \
    X(CODE, velda5_economy_process_platform_entitlements, (NULL, NULL, NULL))                                          \
    X(ARRAY, velda5_economy_get_cached_states, (NULL))                                                                 \
    X(POINTER, velda5_economy_get_cached_state, (NULL, NULL))                                                          \
    X(NUMBER, velda5_economy_get_last_transaction_id, (NULL))                                                          \
    X(CODE, velda5_economy_get_user_transactions, (NULL, 0, 0, NULL, NULL))                                            \
    X(CODE, velda5_economy_get_user_transactions_reverse, (NULL, 0, 0, NULL, NULL))                                    \
    X(CODE, velda5_economy_vix_apply_offer, (NULL, NULL, 0, NULL, NULL))                                               \
    X(CODE, velda5_economy_vix_send_playtime_events, (NULL, NULL, 0, NULL, NULL))                                      \
    X(NOTHING, velda5_release_economy_transactions, (NULL, 0))                                                         \
    X(NOTHING, velda5_release_economy_update, (NULL))                                                                  \
    X(NOTHING, velda5_release_economy_user_state, (NULL))                                                              \
    X(NOTHING, velda5_release_economy_user_states, (NULL))                                                             \
    /* facts.h */                                                                                                      \
    X(NUMBER, velda5_fact, ("fact"))                                                                                   \
    X(NOTHING, velda5_simple_log, (NULL, 0, NULL))                                                                     \
    X(NUMBER, velda5_fact_context_add, (NULL, NULL))                                                                   \
    X(NUMBER, velda5_fact_context_remove, (NULL))                                                                      \
    X(NOTHING, velda5_fact_enable_debug_mode, ())                                                                      \
    X(NOTHING, velda5_fact_send_now, ())                                                                               \
    X(NUMBER, velda5_fact_flush, (NULL))                                                                               \
    /* game_configuration.h */                                                                                         \
    X(CODE, velda5_game_configuration_initialize_layers, (NULL, NULL, NULL))                                           \
    X(ARRAY, velda5_game_configuration_get_layers_info, (NULL))                                                        \
    X(CODE, velda5_get_game_configuration, (NULL, NULL, 0, NULL, NULL))                                                \
    X(NOTHING, velda5_release_layers_data_array, (NULL, 0))                                                            \
    X(NOTHING, velda5_release_layers_info_array, (NULL))                                                               \
    /* kova.h */                                                                                                       \
    X(CODE, velda5_kova_create_once, (NULL, NULL))                                                                     \
    X(CODE, velda5_kova_connect_developer, (NULL))                                                                     \
    X(CODE, velda5_kova_connect_steam, (NULL, 0))                                                                      \
    X(CODE, velda5_kova_connect_epic_online_services, (NULL))                                                          \
    X(CODE, velda5_kova_connect_xbox, (NULL))                                                                          \
    X(CODE, velda5_kova_connect_xbox_xstore, (NULL, NULL))                                                             \
    X(CODE, velda5_kova_connect_psn_token, (NULL))                                                                     \
    X(CODE, velda5_kova_connect_psn_code, (NULL, 0))                                                                   \
    X(CODE, velda5_kova_connect_nintendo, (NULL))                                                                      \
    X(CODE, velda5_kova_connect_stadia, (NULL))                                                                        \
    X(NOTHING, velda5_kova_disconnect, ())                                                                             \
    X(NUMBER, velda5_kova_get_connection_state, ())                                                                    \
    X(TEXT, velda5_kova_get_velda_user_id, ())                                                                         \
    X(TEXT, velda5_kova_get_kernel_session_id_string, ())                                                              \
    X(TEXT, velda5_kova_get_kernel_session_id_visual_alias, ())                                                        \
    X(NUMBER, velda5_kova_telemetry_event, (NULL, 0, NULL))                                                            \
    X(NUMBER, velda5_kova_telemetry_context_add, (NULL, NULL))                                                         \
    X(NUMBER, velda5_kova_telemetry_context_remove, (NULL))                                                            \
    X(CODE, velda5_kova_xbox_xstore_custom_dev_string_create_once, (NULL, NULL))                                       \
    X(CODE, velda5_kova_xbox_xstore_custom_dev_string_request, (NULL, NULL))                                           \
    X(NOTHING, velda5_kova_xbox_xstore_custom_dev_string_disconnect, ())                                               \
    X(NUMBER, velda5_kova_xbox_xstore_custom_dev_string_get_connection_state, ())                                      \
    /* kova_account.h */                                                                                               \
    X(NOTHING, velda5_kova_account_connect, (NULL))                                                                    \
    X(NOTHING, velda5_kova_account_disconnect, ())                                                                     \
    X(CODE, velda5_kova_account_get_link, (NULL))                                                                      \
    X(ACCOUNT_STATUS, velda5_kova_account_get_status, ())                                                              \
    /* kova_banner.h */                                                                                                \
    X(CODE, velda5_kova_banner_get_banners, (NULL, 0, NULL, NULL))                                                     \
    X(NUMBER, velda5_kova_banner_get_banners_from_cache, (NULL))                                                       \
    /* kova_crosssave.h */                                                                                             \
    X(CODE, velda5_kova_crosssave_submit, (NULL, NULL, NULL))                                                          \
    X(NUMBER, velda5_kova_crosssave_get_cooldown_ms, ())                                                               \
    X(CODE, velda5_kova_crosssave_get_transfer_info, (NULL, NULL))                                                     \
    X(CODE, velda5_kova_crosssave_complete_transfer, (NULL, NULL, NULL, NULL))                                         \
    X(CODE, velda5_kova_crosssave_skip_transfer, (NULL, NULL, NULL))                                                   \
    /* kova_entitlement.h */                                                                                           \
    X(CODE, velda5_kova_entitlements_get, (NULL))                                                                      \
    X(CODE, velda5_kova_entitlement_consume, (NULL, NULL))                                                             \
    /* leaderboards.h */                                                                                               \
    X(CODE, velda5_leaderboards_get, (NULL, NULL, 0, NULL))                                                            \
    X(CODE, velda5_leaderboards_filtered_get, (NULL, NULL, NULL, 0, NULL))                                             \
    X(CODE, velda5_leaderboards_update, (NULL, NULL, NULL, 0, NULL))                                                   \
    X(CODE, velda5_server_leaderboards_update, (NULL, NULL, 0, NULL))                                                  \
    X(NOTHING, velda5_leaderboards_release_leaderboard_board, (NULL, 0))                                               \
    /* matchmake.h */                                                                                                  \
    X(CODE, velda5_matchmake_start, (NULL, NULL, NULL))                                                                \
    X(CODE, velda5_matchmake_stop, (NULL, NULL))                                                                       \
    X(CODE, velda5_matchmake_session_create, (NULL, NULL, NULL))                                                       \
    X(CODE, velda5_matchmake_session_join, (NULL, NULL, NULL))                                                         \
    X(CODE, velda5_matchmake_session_leave, (NULL, NULL))                                                              \
    X(CODE, velda5_matchmake_session_remove_members, (NULL, NULL, 0, NULL))                                            \
    X(CODE, velda5_matchmake_session_set_data, (NULL, NULL))                                                           \
    X(CODE, velda5_matchmake_session_set_member_data, (NULL, NULL))                                                    \
    X(CODE, velda5_matchmake_session_set_owner, (NULL, NULL, NULL))                                                    \
    X(CODE, velda5_matchmake_session_set_settings, (NULL, NULL, NULL))                                                 \
    X(CODE, velda5_matchmake_session_set_variants, (NULL, NULL, 0))                                                    \
    X(NOTHING, velda5_matchmake_subscribe_on_session_update, (NULL, NULL))                                             \
    X(MATCHMAKE_STATUS, velda5_matchmake_session_get_status, (NULL))                                                   \
    X(NOTHING, velda5_release_matchmake_session_status, (NULL))                                                        \
    /* party.h */                                                                                                      \
    X(CODE, velda5_party_create, (NULL, NULL, NULL))                                                                   \
    X(CODE, velda5_party_disband, (NULL, NULL))                                                                        \
    X(CODE, velda5_party_invite_send, (NULL, NULL, NULL))                                                              \
    X(CODE, velda5_party_invite_revoke, (NULL, NULL, NULL))                                                            \
    X(CODE, velda5_party_invite_accept, (NULL, NULL, NULL))                                                            \
    X(CODE, velda5_party_invite_reject, (NULL, NULL, NULL))                                                            \
    X(CODE, velda5_party_remove_member, (NULL, NULL, NULL))                                                            \
    X(CODE, velda5_party_set_leader, (NULL, NULL, NULL))                                                               \
    X(CODE, velda5_party_set_settings, (NULL, NULL, NULL))                                                             \
    X(CODE, velda5_party_set_data, (NULL, NULL))                                                                       \
    X(CODE, velda5_party_join_code_generate, (NULL, NULL))                                                             \
    X(CODE, velda5_party_join_code_reset, (NULL, NULL))                                                                \
    X(CODE, velda5_party_set_member_data, (NULL, NULL))                                                                \
    X(CODE, velda5_party_join_code_use, (NULL, NULL, NULL))                                                            \
    X(CODE, velda5_party_leave, (NULL, NULL))                                                                          \
    X(CODE, velda5_party_join, (NULL, NULL, NULL))                                                                     \
    X(POINTER, velda5_party_get_status, (NULL))                                                                        \
    X(ARRAY, velda5_party_get_invited_users, (NULL))                                                                   \
    X(ARRAY, velda5_party_get_received_invites, (NULL))                                                                \
    X(NOTHING, velda5_party_subscribe_on_get_invite, (NULL, NULL))                                                     \
    X(NOTHING, velda5_party_subscribe_on_get_revoke, (NULL, NULL))                                                     \
    X(NOTHING, velda5_party_subscribe_on_invite_accept_confirmed, (NULL, NULL))                                        \
    X(NOTHING, velda5_party_subscribe_on_invite_reject_confirmed, (NULL, NULL))                                        \
    X(NOTHING, velda5_party_subscribe_on_get_invite_answer, (NULL, NULL))                                              \
    X(NOTHING, velda5_party_subscribe_on_party_update, (NULL, NULL))                                                   \
    X(NOTHING, velda5_release_party_status, (NULL))                                                                    \
    X(NOTHING, velda5_release_string_array, (NULL))                                                                    \
    /* presence.h */                                                                                                   \
    X(NOTHING, velda5_presence_connect, (NULL, NULL, NULL))                                                            \
    X(NOTHING, velda5_presence_disconnect, (NULL))                                                                     \
    X(CODE, velda5_presence_get_users_presence_data, (NULL, NULL, 0, NULL))                                            \
    X(POINTER, velda5_presence_retrieve_cached_user_presence_data, (NULL, NULL))                                       \
    X(NOTHING, velda5_presence_subscribe_user_presence_data_update, (NULL, NULL))                                      \
    X(NOTHING, velda5_release_presence_user_presence_data, (NULL))                                                     \
    X(NOTHING, velda5_release_presence_users_presence, (NULL))                                                         \
    /* ratings.h */                                                                                                    \
    X(CODE, velda5_ratings_get, (NULL, NULL, NULL, 0, NULL))                                                           \
    X(CODE, velda5_ratings_update, (NULL, NULL, NULL, NULL, 0, NULL))                                                  \
    X(CODE, velda5_server_ratings_get, (NULL, NULL, 0, NULL))                                                          \
    X(CODE, velda5_server_ratings_update, (NULL, NULL, 0, NULL))                                                       \
    X(NOTHING, velda5_ratings_release_ratings_entry, (NULL, 0))                                                        \
    /* server.h */                                                                                                     \
    X(CODE, velda5_server_simple_activate_ticket, (NULL, NULL))                                                        \
    X(CODE, velda5_server_simple_activate_vdsm, (NULL))                                                                \
    X(NOTHING, velda5_server_simple_client_accept, (NULL))                                                             \
    X(NOTHING, velda5_server_simple_client_reject, (NULL))                                                             \
    X(CODE, velda5_server_simple_finish_session, (NULL, NULL))                                                         \
    X(NOTHING, velda5_release_client_data, (NULL))                                                                     \
    /* session.h */                                                                                                    \
    X(POINTER, velda5_client_create, (NULL))                                                                           \
    X(CODE, velda5_client_connect_developer, (NULL, NULL))                                                             \
    X(CODE, velda5_client_connect_steam, (NULL, NULL, 0))                                                              \
    X(CODE, velda5_client_connect_epic_online_services, (NULL, NULL))                                                  \
    X(CODE, velda5_client_connect_xbox, (NULL, NULL, NULL))                                                            \
    X(CODE, velda5_client_connect_xbox_xstore, (NULL, NULL, NULL, NULL))                                               \
    X(CODE, velda5_client_connect_psn_code, (NULL, NULL, 0))                                                           \
    X(CODE, velda5_client_connect_psn_token, (NULL, NULL))                                                             \
    X(CODE, velda5_client_connect_nintendo, (NULL, NULL))                                                              \
    X(CODE, velda5_client_connect_stadia, (NULL, NULL))                                                                \
    X(CODE, velda5_client_connect_oculus, (NULL, NULL, 0))                                                             \
    X(CODE, velda5_client_connect_secondary, (NULL, NULL))                                                             \
    X(NOTHING, velda5_client_disconnect, (NULL))                                                                       \
    X(NUMBER, velda5_client_get_connection_state, (NULL))                                                              \
    X(TEXT, velda5_client_get_kernel_session_id_string, (NULL))                                                        \
    X(TEXT, velda5_client_get_kernel_session_id_visual_alias, (NULL))                                                  \
    X(TEXT, velda5_client_get_velda_user_id, (NULL))                                                                   \
    X(TEXT, velda5_client_get_velda_user_external_identity_token, (NULL))                                              \
    X(POINTER, velda5_client_get_plugin_endpoint, (NULL, NULL))                                                        \
    X(NOTHING, velda5_release_plugin_endpoint, (NULL))                                                                 \
    X(TEXT, velda5_client_create_primary_token, (NULL))                                                                \
    X(NOTHING, velda5_client_primary_token_release, (NULL))                                                            \
    X(NUMBER, velda5_client_get_authorization_size, ())                                                                \
    X(POINTER, velda5_client_get_authorization_by_index, (0))                                                          \
    X(NUMBER, velda5_client_get_authorization_index, (NULL))                                                           \
    X(CODE, velda5_server_create_once, (NULL))                                                                         \
    X(NOTHING, velda5_server_disconnect, ())                                                                           \
    X(NUMBER, velda5_server_get_connection_state, ())                                                                  \
    X(TEXT, velda5_server_get_kernel_session_id_string, ())                                                            \
    X(TEXT, velda5_server_get_kernel_session_id_visual_alias, ())                                                      \
    X(POINTER, velda5_server_get_plugin_endpoint, (NULL))                                                              \
    X(CODE, velda5_vdsm_create_once, (NULL, NULL))                                                                     \
    X(NOTHING, velda5_vdsm_disconnect, ())                                                                             \
    X(NUMBER, velda5_vdsm_get_connection_state, ())                                                                    \
    X(CODE, velda5_xbox_xstore_custom_dev_string_create_once, (NULL, NULL))                                            \
    X(CODE, velda5_xbox_xstore_custom_dev_string_request, (NULL, NULL))                                                \
    X(NOTHING, velda5_xbox_xstore_custom_dev_string_disconnect, ())                                                    \
    X(NUMBER, velda5_xbox_xstore_custom_dev_string_get_connection_state, ())                                           \
    /* session_control.h */                                                                                            \
    X(CODE, velda5_session_control_connect, (NULL, NULL))                                                              \
    X(NOTHING, velda5_session_control_disconnect, (NULL))                                                              \
    X(NUMBER, velda5_session_control_get_state, (NULL))                                                                \
    X(CODE, velda5_session_control_get_available_data_centers, (NULL, NULL, NULL))                                     \
    X(CODE, velda5_session_control_get_all_data_centers, (NULL, NULL, NULL))                                           \
    X(CODE, velda5_session_control_start_polling_server, (NULL, NULL, NULL))                                           \
    X(CODE, velda5_session_control_stop_polling_server, (NULL, NULL))                                                  \
    X(POINTER, velda5_session_control_get_cached_poling_server_result, (NULL, NULL))                                   \
    X(CODE, velda5_session_control_try_to_create_session, (NULL, NULL, NULL, NULL, NULL, 0, NULL))                     \
    X(NOTHING, velda5_release_session_control_accept_client_result, (NULL))                                            \
    X(NOTHING, velda5_release_session_control_data_centers_array, (NULL, 0))                                           \
    /* signaling.h */                                                                                                  \
    X(CONNECT_RESULT, velda5_client_signaling_connect, (NULL, NULL, NULL))                                             \
    X(CONNECT_RESULT, velda5_server_signaling_connect, (NULL, NULL))                                                   \
    X(CODE, velda5_signaling_disconnect, (NULL))                                                                       \
    X(NOTHING, velda5_signaling_cleanup_connect_callbacks, (NULL))                                                     \
    X(NUMBER, velda5_signaling_get_connection_state, (NULL))                                                           \
    X(NUMBER, velda5_signaling_get_received_messages_count, (NULL))                                                    \
    X(POINTER, velda5_signaling_pop_received_messages, (NULL))                                                         \
    X(SEND_RESULT, velda5_signaling_send, (NULL, NULL, 0, NULL, 0))                                                    \
    X(NOTHING, velda5_release_signaling_event_array, (NULL))                                                           \
    X(NOTHING, velda5_release_signaling_send_result, (NULL))                                                           \
    /* telemetry.h */                                                                                                  \
    X(NUMBER, velda5_telemetry_typed_event, (NULL, 0, NULL))                                                           \
    /* tournaments.h */                                                                                                \
    X(CODE, velda5_vix_create_tournament, (NULL, NULL, NULL))                                                          \
    X(CODE, velda5_vix_get_created_tournaments, (NULL, NULL))                                                          \
    X(CODE, velda5_vix_get_sorted_tournaments, (NULL, NULL, NULL))                                                     \
    X(CODE, velda5_vix_get_tournaments, (NULL, NULL, NULL))                                                            \
    X(CODE, velda5_vix_get_tournaments_by_hash, (NULL, NULL, NULL))                                                    \
    X(CODE, velda5_vix_post_tournament_attempt_increment, (NULL, NULL, NULL, NULL, NULL))                              \
    X(CODE, velda5_vix_post_tournament_attempt_result, (NULL, NULL, 0, NULL))                                          \
    X(CODE, velda5_vix_post_tournament_result, (NULL, NULL, 0, NULL, NULL))                                            \
    X(NOTHING, velda5_vix_tournaments_release_vix_tournament_data, (NULL))                                             \
    X(NOTHING, velda5_vix_tournaments_release_vix_tournament_data_array, (NULL, 0))                                    \
    /* udp_echo.h */                                                                                                   \
    X(CODE, velda5_udp_echo_async, (NULL, 0, 0, 0, NULL, NULL))                                                        \
    X(NOTHING, velda5_udp_echo_cancel_all, ())                                                                         \
    X(NOTHING, velda5_release_udp_echo_async_result, (NULL))                                                           \
    /* user_reports.h */                                                                                               \
    X(CODE, velda5_send_user_report, (NULL, NULL, NULL, NULL))                                                         \
    /* users.h */                                                                                                      \
    X(CODE, velda5_get_user_id_by_developer_login, (NULL, NULL, 0, NULL, NULL))                                        \
    X(CODE, velda5_get_user_id_by_epic_online_services_user_id, (NULL, NULL, 0, NULL, NULL))                           \
    X(CODE, velda5_get_epic_online_services_user_id_by_user_id, (NULL, NULL, 0, NULL, NULL))                           \
    X(NOTHING, velda5_release_velda5_user_id_result_data, (NULL, 0))                                                   \
    X(NOTHING, velda5_release_velda5_user_id_epic_online_services_result_data, (NULL, 0))

/* How each kind of answer is told. An answer is a statement in the export's asking function. */
#define ANSWER_NOTHING(answer, call) ((void)(answer), (call))
/* The code is kept apart from the shape because the check judges the two by different rules. The
   shape stays the empty string that ask_every_export() cleared it to, so for a CODE entry the
   texts are equal and the code alone decides. X(CODE, velda5_party_leave, (NULL, NULL)) ends up
   here as answer->code = velda5_party_leave_(NULL, NULL). */
#define ANSWER_CODE(answer, call) ((answer)->has_code = true, (answer)->code = (call))
/* The cast gives booleans, enums and integers of different widths the one type that PRId64 reads
   from tell()'s variable arguments, where no conversion to the format's type takes place. has_code
   stays false, so the value must be the same in both passes. That is why velda5_fact_flush() is
   listed as a NUMBER: as a CODE it would have to answer VELDA5_SDK_INVALID_STATE once abandoned. */
#define ANSWER_NUMBER(answer, call) tell(answer, "%" PRId64, (int64_t)(call))
/* The export is called once, as the argument is evaluated, although tell_text() uses the result
   both for its null test and for the text. */
#define ANSWER_TEXT(answer, call) tell_text(answer, call)
/* Only the presence of a record is told. An address may differ from one call to the next without
   meaning anything, so printing it would make equal answers look different. A record in one pass
   and null in the other is still a difference, as "a record" against "null". */
#define ANSWER_POINTER(answer, call) tell(answer, "%s", (call) ? "a record" : "null")
/* The call stands twice in the expansion but is made once, since __typeof__ takes the type of the
   expression without evaluating it. The braces give the variable a scope of its own. The kind fits
   an export that returns a pointer to a struct with items and a 64-bit count: an empty array is
   told as {null, 0}, which differs from a null pointer, told as null. */
#define ANSWER_ARRAY(answer, call)                                                                                     \
    {                                                                                                                  \
        const __typeof__(call) record = call;                                                                          \
        if (record)                                                                                                    \
            tell(answer, "{%s, %" PRIu64 "}", record->items ? "items" : "null", record->count);                        \
        else                                                                                                           \
            tell(answer, "null");                                                                                      \
    }
/* The name after ANSWER_ must be spelled exactly as the kind in EXPORTS, because DEFINE_ASKING
   pastes the two together. A new kind needs a macro here that takes the same two parameters, the
   answer to fill and the call to make. This one and the three below leave the work to a function,
   as their results have several fields to read from a single call. */
#define ANSWER_MATCHMAKE_STATUS(answer, call) tell_matchmake_status(answer, call)
/* The code is a field of the returned record, not the return value itself, so CODE does not fit:
   the record has to be tested for null before its code can be read. */
#define ANSWER_SEND_RESULT(answer, call) tell_send_result(answer, call)
/* The export returns a struct by value, which holds both a code and a handle. The answer therefore
   fills in both parts, the code for the rule about VELDA5_SDK_INVALID_STATE and the shape for the
   handle. */
#define ANSWER_CONNECT_RESULT(answer, call) tell_connect_result(answer, call)
/* This status is also a struct by value, but it has no field that is told as a code. Its numbers
   all go into the shape and so must be the same in both passes. */
#define ANSWER_ACCOUNT_STATUS(answer, call) tell_account_status(answer, call)

/* The library that the asking functions look their exports up in. They all have the same
   signature, with no parameter for the library, so ask_every_export() must set this before it
   calls the first of them. */
static void* g_library;

/* The attribute has the compiler check the arguments against the format: the format is parameter 2
   and the values begin at parameter 3. This matters for the long formats below, where a wrong
   width, such as %u for a 64-bit count, would misread the values after it. The attribute is on a
   declaration of its own because GCC does not accept it after the parameter list of a definition. */
static void tell(struct answer* answer, const char* format, ...) __attribute__((format(printf, 2, 3)));

/* Writes the shape and nothing else, so a caller may set has_code and code before or after it. A
   second call for the same answer replaces the first text, so a result with several fields has to
   be told in one format. */
static void tell(struct answer* answer, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    /* The size is that of the whole array, which holds only as long as shape is an array inside
       struct answer: with a pointer, sizeof would give the size of the pointer. Text that does not
       fit is cut off and still ends in a null character, which the strcmp() in the check relies
       on. Two answers that differ only past the cut compare as equal. */
    vsnprintf(answer->shape, sizeof answer->shape, format, arguments);
    va_end(arguments);
}

/* Tells a string by its content, because the pointer may change while the text does not. The
   quotation marks keep the cases apart: a null pointer is told as null without quotes, an empty
   string as two quotes with nothing between them, and a string that reads null as the same word in
   quotes. */
static void tell_text(struct answer* answer, const char* text)
{
    /* The test comes first because %s must not be given a null pointer. With a string, at most 80
       bytes are told, so one of 100 bytes becomes 82 characters with its quotes, and a difference
       after the 80th byte is not seen. */
    if (text)
        tell(answer, "\"%.80s\"", text);
    else
        tell(answer, "null");
}

/* Stands in for a null string inside the longer formats, where a %s without a valid pointer would
   be undefined behaviour. Spelling the replacement out here makes it the same text whichever C
   library does the printing. Unlike tell_text(), it adds no quotes and sets no limit of its own,
   so only the size of the shape bounds the text. */
static const char* text_or_null(const char* text)
{
    return text ? text : "(null)";
}

/* Tells the record field by field, so that a change in any one of the listed fields shows up as a
   different shape. The inner braces hold the session, and the play list and the state follow them.
   A record with null pointers and zero numbers is told as {{(null), (null), 0, 0, 0, null, 0,
   null, 0}, (null), 0}. */
static void tell_matchmake_status(struct answer* answer, const velda5_matchmake_session_status* status)
{
    /* A null pointer is an answer like any other and is told as such. The return is needed because
       the lines below read through the pointer. */
    if (!status)
    {
        tell(answer, "null");
        return;
    }
    /* The session is a struct inside the status, so its address is valid whenever the status is,
       and it needs no null test of its own. */
    const velda5_matchmake_session_data* session = &status->session;
    /* The order of the arguments must follow the format exactly, and the two counts need PRIu64
       because they are 64 bits wide. The variants and members are told only as present or null,
       next to their counts, so their elements are not compared. A list that went from null with 0
       to present with 0 would still be a difference. */
    tell(answer, "{{%s, %s, %d, %u, %u, %s, %" PRIu64 ", %s, %" PRIu64 "}, %s, %u}", text_or_null(session->id),
         text_or_null(session->data), session->max_players, session->jip, session->join_delegation,
         session->variants ? "variants" : "null", session->variants_count, session->members ? "members" : "null",
         session->members_count, text_or_null(status->play_list_id), status->state);
}

/* Splits the record into the two parts that are compared: its code goes to the code, and the
   presence of a message id goes to the shape. The id itself is not told, so two different ids
   count as the same answer. */
static void tell_send_result(struct answer* answer, const velda5_signaling_send_result* result)
{
    /* With no record there is no code to read, so has_code keeps the false it was cleared to. If
       one pass gives null and the other a record, the check sees both a different shape and a
       different has_code. */
    if (!result)
    {
        tell(answer, "null");
        return;
    }
    /* Setting this brings the entry under the rule for codes: once the library has been abandoned,
       the code in the record must be VELDA5_SDK_INVALID_STATE, whatever it was before the start. */
    answer->has_code = true;
    answer->code = result->code;
    tell(answer, "{message_id %s}", result->message_id ? "an id" : "null");
}

/* Works as tell_send_result() does, but the result is a struct by value, so there is no null case
   and a code is told every time. It serves both the client's and the server's signaling connect,
   which return the same type. */
static void tell_connect_result(struct answer* answer, velda5_signaling_connect_result result)
{
    answer->has_code = true;
    answer->code = result.code;
    /* Only whether there is a handle is told, since its value has no meaning outside the call that
       gave it. A result that carried a handle in just one of the passes would be a difference even
       if its code were the expected one. */
    tell(answer, "{handle %s}", result.handle ? "a handle" : "null");
}

/* Tells the nine fields of the status in one line. The image is told by its presence and its size,
   and its bytes are not compared. A status with null pointers and zero numbers becomes {0, (null),
   null, 0, 0, 0, (null), (null), (null)}. */
static void tell_account_status(struct answer* answer, velda5_kova_account_status status)
{
    /* The strings go through text_or_null() because each of them may be null on its own. The
       remaining seconds are compared as an exact number, so this entry relies on the value being
       the same in both passes. */
    tell(answer, "{%u, %s, %s, %u, %u, %u, %s, %s, %s}", status.link_state, text_or_null(status.registration_link),
         status.qr_code_png ? "bytes" : "null", status.qr_code_png_size, status.remaining_seconds,
         status.qr_system_mode, text_or_null(status.username), text_or_null(status.username_postfix),
         text_or_null(status.avatar_link));
}

/* Makes one function per export. The pointer gets its type from the SDK's header, so the compiler
   checks the arguments in EXPORTS against the real prototype, and the expression in __typeof__ is
   not evaluated. LOAD is given only the export's name, so the locals library and function_ must
   keep these names for it. The arguments bring their own parentheses and so complete the call:
   velda5_party_leave_ followed by (NULL, NULL). */
#define DEFINE_ASKING(kind, function, arguments)                                                                       \
    static void ask_##function(struct answer* answer)                                                                  \
    {                                                                                                                  \
        void* library = g_library;                                                                                     \
        __typeof__(function)* function##_;                                                                             \
        LOAD(function);                                                                                                \
        ANSWER_##kind(answer, function##_ arguments);                                                                  \
    }
/* The functions have to be defined before the table below, which takes their addresses. The
   export's name becomes part of the function's name, so listing an export twice in EXPORTS would
   define the same function twice and fail to compile. */
EXPORTS(DEFINE_ASKING)

#define LIST_ASKING(kind, function, arguments) {#function, ask_##function},
static const struct
{
    /* The export's name as written in EXPORTS, made into a string by the # operator. It is used
       only to say which export has changed its answer. */
    const char* name;
    /* Looks the export up in g_library, calls it and records the result. It expects an answer that
       has been cleared, since it writes only the parts that its kind has. */
    void (*ask)(struct answer* answer);
} g_exports[] = {EXPORTS(LIST_ASKING)};

/* An enum constant is an integer constant expression, which C requires for the size of an array
   with static storage; a const int would not do. It also has the type int, like the loop indices
   it is compared with. The count follows the table, so a new line in EXPORTS extends the
   functions, the table and both arrays of answers together. */
enum
{
    EXPORT_COUNT = sizeof g_exports / sizeof g_exports[0]
};

/* The answers from before the start, kept here between the two public functions. They are in the
   order of g_exports, so the same index means the same export here, in the table and in the later
   answers. */
static struct answer g_not_started[EXPORT_COUNT];

/* Asks all the exports in the order of the table and fills one answer for each, so the array must
   have room for EXPORT_COUNT of them. The order is part of what is compared: velda5_term() is near
   the top, so in both passes most of the calls come after it. Moving an entry moves it in both
   passes alike. */
static void ask_every_export(void* library, struct answer* answers)
{
    /* This has to come before the loop, because every asking function reads the library from here.
       It is set anew in each pass, so the two passes need not be given the same handle. */
    g_library = library;
    for (int index = 0; index < EXPORT_COUNT; ++index)
    {
        /* The clearing makes the parts that a kind does not write comparable. A NOTHING entry
           writes no part at all, so its two answers are equal and it tests only that the call
           returns. It also removes what an earlier pass may have left, as both arrays passed in
           are static and keep their contents. */
        memset(&answers[index], 0, sizeof answers[index]);
        g_exports[index].ask(&answers[index]);
    }
}

/* Must be called while the library is loaded but not yet started, because what it records is taken
   as the right answers later on. It compares nothing itself. The exports are really called here,
   velda5_update() and velda5_term() among them, though none of the entries starts the SDK. */
void note_answers_before_the_start(void* library)
{
    ask_every_export(library, g_not_started);
}

/* Asks everything again and compares it with the recorded answers, so
   note_answers_before_the_start() must have run first in the same process. Without it the recorded
   answers would all be zero, has_code would be false for the CODE entries, and each of those would
   be reported as a difference. */
void check_answers_once_abandoned(void* library)
{
    /* Static storage keeps this array off the stack, where one text buffer for each of the many
       exports would take a good deal of room. What a previous call left in it does no harm, as
       each answer is cleared before it is filled. */
    static struct answer abandoned[EXPORT_COUNT];
    int differences = 0;

    /* All the answers are collected before the first comparison, so nothing is printed between the
       calls and the exports are asked in the same unbroken sequence as before the start. */
    ask_every_export(library, abandoned);
    for (int index = 0; index < EXPORT_COUNT; ++index)
    {
        const struct answer* before = &g_not_started[index];
        const struct answer* now = &abandoned[index];
        /* The shape and the presence of a code must be the same, but the earlier code is left out
           of the comparison. A code of 3 before the start and VELDA5_SDK_INVALID_STATE now is
           accepted, while 3 both times is a difference. Where there is no code, the last condition
           is met through !now->has_code and the shape decides alone. */
        const bool same = strcmp(before->shape, now->shape) == 0 && before->has_code == now->has_code &&
                          (!now->has_code || now->code == VELDA5_SDK_INVALID_STATE);
        if (!same)
        {
            /* Both answers are printed whole, because either the shape or the code may be what
               differs. For a CODE entry the shapes are empty and only the codes say something; for
               an entry without a code, the 0 shown is just the cleared field. */
            fprintf(stderr, "%s now answers %s code %u, and before the start %s code %u\n", g_exports[index].name,
                    now->shape, now->code, before->shape, before->code);
            /* The loop goes on after a difference, so one run names every export that has changed
               and not just the first. */
            ++differences;
        }
    }
    /* The check is made once, after the loop, so that the lines naming the exports have already
       been written when it fails. */
    CHECK(differences == 0);
}
