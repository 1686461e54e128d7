// Every export, misused: before the library starts, after it ends, with null arguments on a session of the right kind,
// and with a handle that is not the session it should be. Each gives its code or its empty result, and none crashes.

#include "build_settings.h"
#include "quill.h"
#include "quill_session/component_presence/quill_session_component_presence.h"
#include "quill_session/quill_auth_session_client.h"
#include "quill_sessions.h"
#include "support/kova_test.h"
#include "velda5/velda5.h"

#include <cstdarg>
#include <fstream>
#include <set>
#include <string>

namespace Quill::Testing {
namespace {

/// What one call gave, reduced to what can be compared: a code, a number, a truth, whether a text is empty, whether a
/// record is there and empty. A record that comes back is released at once.
using Outcome = std::string;

// The word in front keeps a code apart from a number: 0 as a uint32_t gives "code 0", but as an
// int32_t, int64_t or uint64_t it gives "number 0".
Outcome Of(uint32_t code)
{
    return "code " + std::to_string(code);
}
// A pointer converts to bool, so a record type without an overload of its own would end up here,
// read as "true" or "false" and left unreleased. An export with a new result type needs its
// overload above Call().
Outcome Of(bool truth)
{
    return truth ? "true" : "false";
}
// Signed, as an export may answer -1: velda5_client_get_authorization_index() does so for a handle
// that is no client.
Outcome Of(int32_t number)
{
    return "number " + std::to_string(number);
}
Outcome Of(int64_t number)
{
    return "number " + std::to_string(number);
}
// Shares its wording with the signed overloads, so ZERO equals Of(int64_t{0}) too, and a row
// cannot tell a change of the number's type.
Outcome Of(uint64_t number)
{
    return "number " + std::to_string(number);
}
Outcome Of(const char* text)
{
    // Null and "" are different outcomes, because an export that promises a text has to give an
    // empty one when it has nothing to tell. Null is ruled out first, since the next test reads
    // the first character.
    return !text ? "null" : *text ? "text" : "empty text";
}
// The missing const is what tells a token from other texts: a `char*` result is taken as one that
// the caller has to release, while a `const char*` is left alone.
Outcome Of(char* token)
{
    // The cast picks the overload for `const char*`; without it this function would call itself
    // without end. The outcome is worked out before the release, while the text can still be read.
    Outcome outcome = Of(static_cast<const char*>(token));
    velda5_client_primary_token_release(token);
    return outcome;
}
// An address differs from run to run, so only its presence is kept. The session itself is left as
// it is.
Outcome Of(velda5_session* session)
{
    return session ? "session" : "null";
}

/// A record: null, empty, or with something in it.
template <class Record, class Release>
Outcome Take(Record* record, bool empty, Release release)
{
    // `empty` arrives already worked out: the caller's argument is evaluated before this function
    // runs, so the record is not read after its release. A null record returns before the release
    // and gives the same "null" as a null text.
    if (!record)
        return "null";
    release(record);
    return empty ? "empty record" : "record";
}

Outcome Of(velda5_plugin_endpoint* endpoint)
{
    // An endpoint counts as empty when its host begins with the terminator. The null check in
    // front is needed although Take() has one too, because this argument is evaluated first; the
    // overloads below that look into their record do the same.
    return Take(endpoint, endpoint && !*endpoint->host, velda5_release_plugin_endpoint);
}
Outcome Of(velda5_layers_info_array* layers)
{
    return Take(layers, layers && layers->count == 0, velda5_release_layers_info_array);
}
Outcome Of(velda5_economy_user_states* states)
{
    return Take(states, states && states->count == 0, velda5_release_economy_user_states);
}
// One state has no count to go by, so an unknown data type marks it as empty. On a live session
// the table expects such a record from velda5_economy_get_cached_state() for the id "", but null
// for a null id.
Outcome Of(velda5_economy_user_state* state)
{
    return Take(state, state && state->state_value.state_data_type == VELDA5_ECONOMY_DATA_TYPE_UNKNOWN,
                velda5_release_economy_user_state);
}
Outcome Of(velda5_matchmake_session_status* status)
{
    // A status without a matchmaking state is the empty one. This release function takes the
    // address of a pointer, so a lambda stands between and passes the address of its own
    // parameter.
    return Take(status, status && status->state == VELDA5_MATCHMAKE_STATE_NONE,
                [](velda5_matchmake_session_status* record) { velda5_release_matchmake_session_status(&record); });
}
Outcome Of(velda5_party_status* status)
{
    // A party without members counts as empty. On a live session the rows expect a full record
    // here, which they get because StartEverything() creates the party first.
    return Take(status, status && status->members_count == 0,
                [](velda5_party_status* record) { velda5_release_party_status(&record); });
}
Outcome Of(velda5_string_array* list)
{
    return Take(list, list && list->count == 0,
                [](velda5_string_array* record) { velda5_release_string_array(&record); });
}
Outcome Of(velda5_presence_user_presence_data* data)
{
    // No test for emptiness is made, so the outcome is "null" or "record", whatever the data
    // holds.
    return Take(data, false, [](velda5_presence_user_presence_data* record) {
        velda5_release_presence_user_presence_data(&record);
    });
}
Outcome Of(velda5_session_control_accept_client_result* result)
{
    return Take(result, false, velda5_release_session_control_accept_client_result);
}
Outcome Of(velda5_signaling_event_array* events)
{
    return Take(events, events && events->count == 0, velda5_release_signaling_event_array);
}
// A send tells its refusal inside a record, so being there is not enough to compare. The outcome
// names the code as well, as in "record of code 0", and the rows build their expectation from the
// same words.
Outcome Of(velda5_signaling_send_result* result)
{
    if (!result)
        return "null";
    // The code is turned into text before the release, after which the record may no longer be
    // read.
    Outcome outcome = "record of " + Of(result->code);
    velda5_release_signaling_send_result(result);
    return outcome;
}
// This result comes by value, and its two parts are judged apart: a refused connect can still give
// a handle, which is what the table expects of the server when it is connected already.
Outcome Of(velda5_signaling_connect_result result)
{
    return Of(result.code) + (result.handle ? " with a handle" : "");
}
Outcome Of(velda5_kova_account_status status)
{
    // Only the pointer to the link is looked at, so an empty link still counts as a status. The
    // table expects null without the library and a link on a live one.
    return status.registration_link ? "status" : "no status";
}

/// Any of the outcomes, for a row whose result depends on whether a push has arrived yet.
template <class... More>
Outcome Either(const Outcome& first, const More&... more)
{
    // Either("code 1", "code 2") gives "code 1 or code 2". No outcome may hold " or " itself, as
    // Is() splits the text there. A joined outcome belongs in the `live` column alone, because the
    // tests of the other columns compare with EXPECT_EQ.
    return (first + ... + (" or " + more));
}

/// Matches the outcome, or any of those that Either() joined.
Matcher<const Outcome&> Is(const Outcome& expected)
{
    std::vector<Matcher<const Outcome&>> each;
    // Goes from separator to separator, 4 being the length of " or ". For "code 1 or code 2" the
    // first search gives 6 and the piece "code 1"; `begin` moves to 10, the next search gives
    // npos, the rest "code 2" is taken and the loop ends.
    for (std::size_t begin = 0, end = 0; end != Outcome::npos; begin = end + 4)
    {
        // An outcome that was not joined has no separator, so the first search gives npos and the
        // whole text becomes the single matcher.
        end = expected.find(" or ", begin);
        each.emplace_back(Eq(expected.substr(begin, end == Outcome::npos ? Outcome::npos : end - begin)));
    }
    return AnyOfArray(each);
}

// These strings are constructed at run time in the order in which they are written, and ROWS
// copies them. They have to stay above the table, or its rows would copy strings that do not exist
// yet.
const Outcome DONE = "done";
// The cast chooses the overload for texts, as a bare nullptr fits several of the pointer overloads
// equally well. Its "null" also stands for a record or a session that is null.
const Outcome NUL = Of(static_cast<const char*>(nullptr));
const Outcome TEXT = Of("text");
const Outcome EMPTY_TEXT = Of("");
const Outcome TRUE = Of(true);
const Outcome FALSE = Of(false);
// Written out by hand to match what Take() returns, as are "empty record" and, for
// Of(velda5_session*), "session". A change of the words there has to be made here too.
const Outcome RECORD = "record";
const Outcome EMPTY_RECORD = "empty record";
const Outcome SESSION = "session";
const Outcome SUCCESS = Of(VELDA5_SUCCESS);
// Serves every kind of session in the table, from clients to signalling, so a row says only that
// the state is this one and not whose it is.
const Outcome OFFLINE_STATE = Of(OFFLINE);
const Outcome ONLINE_STATE = Of(ONLINE);
const Outcome NOT_INITIALIZED = Of(VELDA5_SDK_NOT_INITIALIZED);
const Outcome NOT_FOUND = Of(VELDA5_SDK_NOT_FOUND);
const Outcome INVALID_PARAMETER = Of(VELDA5_SDK_INVALID_PARAMETER);
// Kept beside INVALID_PARAMETER because the exports for player data differ: for a null array with
// a count of one, velda5_set_data() is expected to give this code and velda5_request_data() the
// other.
const Outcome INVALID_ARGUMENT = Of(VELDA5_INVALID_ARGUMENT);
const Outcome INVALID_STATE = Of(VELDA5_SDK_INVALID_STATE);
const Outcome NO_SERVICE_ENDPOINT = Of(VELDA5_SDK_NO_SERVICE_ENDPOINT);
const Outcome BUSY = Of(VELDA5_SDK_BUSY);
const Outcome CANCELLED = Of(VELDA5_SDK_CANCELLED);
// The brace with uint64_t picks the overload for numbers; a uint32_t would give "code 0" and match
// no count.
const Outcome ZERO = Of(uint64_t{0});

template <class Work>
Outcome Call(Work work)
{
    // A void result cannot be handed to Of(), so the two cases part at compile time and the branch
    // not taken is dropped. decltype does not run the work, so the export is called once either
    // way.
    if constexpr (std::is_void_v<decltype(work())>)
    {
        work();
        // There is nothing to compare, so the row checks that the call returns and, through the
        // test around it, which assertion lines it wrote.
        return DONE;
    }
    else
        return Of(work());
}

// The backend's clock is read for what can be compared.
Outcome BackendTimeIsSet(velda5_session*)
{
    // The time moves on between calls, so only its being positive is compared. The rows expect
    // that before the library starts as well.
    return Of(velda5_get_velda_backend_time() > 0);
}
Outcome BackendClockIsApart(velda5_session*)
{
    // Expected to be false until the backend's clock is known and true from then on, even after
    // velda5_term(). That is why this row has an `after_term` outcome that differs from `absent`.
    return Of(velda5_get_velda_backend_time_offset() != 0);
}

// velda5_fact_v() takes a va_list, which has to come from a function with variable arguments. This
// one makes it, so that the row can call the export with a null format and no arguments.
bool FactV(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // The result is kept in a variable because va_end() has to run before this function returns.
    const bool stored = velda5_fact_v(format, arguments);
    va_end(arguments);
    return stored;
}

/// Which handle an export takes: none, a client's, or a client's or the server session's.
enum class Takes
{
    // The call ignores its argument: the live test passes null to such a row, and the test of
    // wrong handles skips it.
    NOTHING,
    // For these rows the server session is one of the wrong handles, and they have to answer it
    // like any other.
    CLIENT,
    // Here the server session is a right handle, so the test of wrong handles leaves out that one
    // pair and still tries the other three handles.
    CLIENT_OR_SERVER,
};

// One call and what it has to give in each situation. Every test walks the table from top to
// bottom, so on a live session a row may change what the rows below it find, and its place
// matters. Outcomes left out at the end of a row are empty and fall back to `absent`.
struct Row
{
    // An export may have several rows, one for each set of arguments worth trying. The check for
    // completeness gathers the names in a set, so repeats do no harm.
    const char* name;
    // A plain function pointer, so a row's lambda can capture nothing. What it passes on is
    // `handle`, a literal or one of the objects at namespace scope below.
    Outcome (*call)(velda5_session* handle);
    // Decides which handle the live test passes and which of the wrong handles are tried at all.
    Takes takes;
    /// Before velda5_init() and after velda5_term().
    Outcome absent;
    /// With null and zero arguments, on a live session of the right kind.
    Outcome live;
    /// With a handle that is no session of the right kind; empty means `absent`.
    Outcome foreign{};
    /// After velda5_term(), where that differs from `absent`.
    Outcome after_term{};
    /// The assertion lines that the call writes on a live session; elsewhere it writes none.
    Texts assertions{};
};

// Each calls the export with the given handle, or with none, and null or zero for everything else.
// clang-format off
#define GLOBAL(name, arguments) \
    #name, [](velda5_session*) { return Call([&] { return name arguments; }); }, Takes::NOTHING
// Expands to the first three fields of a Row without braces, so that the row can go on with its
// outcomes. `arguments` is pasted in with its own parentheses and may name `handle`, the lambda's
// parameter, whose name the rows therefore rely on. The outer lambda captures nothing and so
// becomes a function pointer; the inner one borrows `handle` and runs before the outer one
// returns.
#define ON_CLIENT(name, arguments) \
    #name, [](velda5_session* handle) { return Call([&] { return name arguments; }); }, Takes::CLIENT
// Differs from ON_CLIENT in the last field alone. The live test calls these rows with the client's
// handle too; the server session is simply no longer counted as a wrong one.
#define ON_SESSION(name, arguments) \
    #name, [](velda5_session* handle) { return Call([&] { return name arguments; }); }, Takes::CLIENT_OR_SERVER
// clang-format on

// Records as a game passes them when it forgets to fill them in: null texts, and null arrays with a count of one.
const char* const NO_TEXT[] = {nullptr};
// One plugin is counted at a null array. On a live library velda5_client_create() is expected to
// make a session from it, while velda5_server_create_once() answers busy, its session being there
// already.
const velda5_session_config CONFIG_WITHOUT_PLUGINS{nullptr, {}, nullptr, 1};
// Claims one container name at a null array. The request is expected to be taken, not refused, for
// a client and for the server alike.
const velda5_abstract_data_key_container_names KEY_WITHOUT_NAMES{nullptr, nullptr, 1};
const velda5_abstract_data_key_record KEY_WITHOUT_CONTAINERS{nullptr, nullptr, 1};
// Claims a length of one for data that is null, which the rows expect to be refused. A null name
// is treated more gently than data with a stated length.
const velda5_abstract_data_container_record CONTAINER_WITHOUT_DATA{nullptr, 0, 0, 1, nullptr};
// Puts the bad container one level down. A key whose container array is null is taken, but with
// this one the walk reaches the container itself and is refused.
const velda5_abstract_data_key_record KEY_WITH_CONTAINER_WITHOUT_DATA{nullptr, &CONTAINER_WITHOUT_DATA, 1};
// The same claim of one without data, in the shape that velda5_set_own_data() takes. Its row gives
// a proper name, so that the refusal can only come from the record.
const velda5_abstract_data_record RECORD_WITHOUT_DATA{0, 0, 1, nullptr};
// The missing id has the whole request refused, whereas the missing texts of the entry below are
// accepted.
const velda5_leaderboard_request BOARD_WITHOUT_ID{nullptr, 0, 10};
// Its rows name the board "weekly", so that the entry's null texts are all that could be objected
// to. They are expected to succeed for a client and for the server.
const velda5_leaderboard_update_entry ENTRY_WITHOUT_TEXTS{nullptr, 1.0, nullptr};
const velda5_ratings_update_entry RATING_WITHOUT_TEXTS{};
// The user's events are null with a count of one, which ends the walk at the first level.
const velda5_challenges_user_events USER_WITHOUT_EVENTS{nullptr, nullptr, 1};
const velda5_challenges_event EVENT_WITHOUT_ATTRIBUTES{nullptr, nullptr, 1};
// Holds one real event, so that the walk gets past the user and meets the null array of attributes
// inside the event. Both depths are expected to be taken.
const velda5_challenges_user_events USER_WITH_EVENT_WITHOUT_ATTRIBUTES{nullptr, &EVENT_WITHOUT_ATTRIBUTES, 1};
// A size of one at null data is refused. The dump below has size zero and a null array of
// properties instead, and is taken, so the two together show which of the missing parts matters.
const velda5_diagnostics_crash_dump DUMP_WITHOUT_DATA{nullptr, 1, nullptr, nullptr, 0};
const velda5_diagnostics_crash_dump DUMP_WITHOUT_PROPERTIES{nullptr, 0, nullptr, nullptr, 1};
// Every text is null and one property is counted at a null array. The report is still expected to
// go out, whereas a null pointer in place of the report is refused.
const velda5_user_report REPORT_WITHOUT_PROPERTIES{nullptr, nullptr, nullptr, nullptr, 1};
const velda5_economy_offer OFFER_WITHOUT_TEXTS{nullptr, nullptr};
// One discount is counted at a null array. The offer is expected to be taken, as is the plain
// offer above with its two null texts.
const velda5_economy_vix_discount_offer DISCOUNT_WITHOUT_DISCOUNTS{nullptr, nullptr, 0, nullptr, 1};
const velda5_economy_vix_playtime_event PLAYTIME_WITHOUT_ID{nullptr, 1};
// Both the members and the variants are null with a count of one. Its row comes once the client
// has left its game, where this first start is expected to succeed.
const velda5_matchmake_start_params START_WITHOUT_ARRAYS{{nullptr, nullptr, 1}, nullptr, 1};
const velda5_matchmake_queue_variants QUEUE_VARIANT_WITHOUT_VALUES{nullptr, nullptr, 1};
// One real variant with missing values takes the walk a level deeper than the record before it.
// Its row accepts several codes, since the push of the earlier start may or may not have come.
const velda5_matchmake_start_params START_WITH_VARIANT_WITHOUT_VALUES{{}, &QUEUE_VARIANT_WITHOUT_VALUES, 1};
// The same pair of null arrays for creating a game. An earlier start may still be under way when
// its row runs, so success, a wrong state and busy are all accepted.
const velda5_matchmake_session_create_params GAME_WITHOUT_ARRAYS{{nullptr, nullptr, 1}, {}, nullptr, 1};
const velda5_matchmake_variant VARIANT_WITHOUT_TEXTS{nullptr, nullptr};
const velda5_party_create_params PARTY_WITHOUT_TEXTS{{}, nullptr, nullptr};
// Counts one save at a null array. Both this and the snapshot below are expected to be refused
// when submitted.
const velda5_kova_crosssave_snapshot SNAPSHOT_WITHOUT_SAVES{nullptr, nullptr, nullptr, 1};
const velda5_kova_crosssave_data SAVE_WITHOUT_DATA{nullptr, nullptr, 1};
// Its save is real but claims one byte at null data, so the refusal has to come from looking into
// the save. The row for completing a transfer uses it with a proper id, so that the id is not what
// is refused.
const velda5_kova_crosssave_snapshot SNAPSHOT_WITH_SAVE_WITHOUT_DATA{nullptr, nullptr, &SAVE_WITHOUT_DATA, 1};
// Serves the plain and the sorted filter, which are different types with the same field names but
// different types of property.
template <class Filter, class Property>
Filter WithoutArrays(const Property* properties)
{
    // The empty braces leave every other field zero or null, the array of tags included. The count
    // of one set next therefore stands over a null array.
    Filter filter{};
    filter.filter_tags_count = 1;
    filter.filter_properties = properties;
    filter.filter_properties_count = 1;
    return filter;
}
const velda5_vix_key_values PROPERTY_WITHOUT_VALUES{nullptr, nullptr, 1};
// The cast tells the type of the property; from a bare nullptr the template could not deduce it.
const auto FILTER_WITHOUT_ARRAYS =
    WithoutArrays<velda5_vix_tournaments_filter>(static_cast<const velda5_vix_key_value*>(nullptr));
// Passes one real property whose values are missing, where the plain filter passes no property at
// all. Between them they cover both depths, and both are expected to be taken.
const auto SORTED_FILTER_WITHOUT_ARRAYS = WithoutArrays<velda5_vix_tournaments_sorted_filter>(&PROPERTY_WITHOUT_VALUES);
// All fields are zero or null. The tournament is expected to be taken, while a null pointer in its
// place is refused.
const velda5_vix_tournament_create_params TOURNAMENT_WITHOUT_TEXTS{};
const velda5_configuration_component COMPONENT_WITHOUT_TEXTS{nullptr, nullptr};
// Activation through the manager is expected to take this, while together with the empty ticket
// below the server, online by then, answers with a wrong state.
const velda5_server_simple_activate_info INFO_WITHOUT_ANYTHING{};
const velda5_server_simple_ticket_info TICKET_WITHOUT_TEXTS{};

// Pointers to null, which the functions that take the address of a result's pointer leave as they are, and a token
// that is there already.
velda5_party_status* g_no_party_status = nullptr;
velda5_string_array* g_no_string_array = nullptr;
velda5_matchmake_session_status* g_no_matchmake_status = nullptr;
velda5_presence_user_presence_data* g_no_presence_data = nullptr;
velda5_presence_users_presence* g_no_users_presence = nullptr;
velda5_leaderboard_board* g_no_boards = nullptr;
velda5_ratings_entry* g_no_ratings = nullptr;
char* g_no_token = nullptr;
// A writable array, because a token is a `char*`. Its address is fixed, which lets
// AskForATokenThatIsThere() see whether the pointer was replaced.
char g_token_text[] = "mine";
// The export gets the address of this pointer. It lives through all the calls of its row, so if
// one call replaced it, the later calls would report a changed token as well.
char* g_token = g_token_text;

/// Its code, as long as the token stays as it is.
Outcome AskForATokenThatIsThere(velda5_session*)
{
    // The token is set before the call, and the rows expect the export to refuse that with an
    // invalid parameter instead of overwriting a pointer that the game still has to release.
    const uint32_t code = velda5_diagnostics_get_crash_reporter_user_token(&g_token);
    // Compares addresses, not letters: a new token that also read "mine" would count as changed.
    // Only with the pointer untouched does the row get to see the code.
    return g_token == g_token_text ? Of(code) : "a changed token";
}

/// Arrays are null with a count of one, which is what a careless game passes.
const Row ROWS[] = {
    // Frame and sessions
    {GLOBAL(velda5_init, (nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)), INVALID_PARAMETER, CANCELLED},
    {GLOBAL(velda5_update, ()), DONE, DONE},
    {GLOBAL(velda5_is_initialized, ()), FALSE, TRUE},
    {GLOBAL(velda5_scarlett_disable_xcurl_init, ()), DONE, DONE},
    {GLOBAL(velda5_get_sdk_version, ()), TEXT, TEXT},
    {GLOBAL(velda5_get_error_message, (VELDA5_SDK_NOT_INITIALIZED)), TEXT, TEXT},
    {GLOBAL(velda5_get_error_message, (VELDA5_SUCCESS)), EMPTY_TEXT, EMPTY_TEXT},
    {GLOBAL(velda5_get_error_message, (UINT32_MAX)), EMPTY_TEXT, EMPTY_TEXT},
    // The backend's clock, once known, is known for the rest of the process.
    {GLOBAL(velda5_is_velda_backend_time_synced, ()), FALSE, TRUE, {}, TRUE},
    {"velda5_get_velda_backend_time", BackendTimeIsSet, Takes::NOTHING, TRUE, TRUE},
    {"velda5_get_velda_backend_time_offset", BackendClockIsApart, Takes::NOTHING, FALSE, TRUE, {}, TRUE},
    {GLOBAL(velda5_retreive_memory_status, (nullptr)), DONE, DONE},
    {GLOBAL(velda5_is_executing_requests, ()), FALSE, FALSE},

    {GLOBAL(velda5_client_create, (nullptr)), NUL, NUL},
    {ON_CLIENT(velda5_client_connect_developer, (handle, nullptr)), NOT_FOUND, INVALID_STATE},
    {ON_CLIENT(velda5_client_connect_steam, (handle, nullptr, 1)), NOT_FOUND, INVALID_PARAMETER},
    {ON_CLIENT(velda5_client_connect_steam, (handle, nullptr, 0)), NOT_FOUND, INVALID_STATE},
    {ON_CLIENT(velda5_client_connect_epic_online_services, (handle, nullptr)), NOT_FOUND, INVALID_STATE},
    {ON_CLIENT(velda5_client_connect_xbox, (handle, nullptr, nullptr)), NOT_FOUND, INVALID_STATE},
    {ON_CLIENT(velda5_client_connect_xbox_xstore, (handle, nullptr, nullptr, nullptr)), NOT_FOUND, INVALID_STATE},
    {ON_CLIENT(velda5_client_connect_psn_code, (handle, nullptr, 0)), NOT_FOUND, INVALID_STATE},
    {ON_CLIENT(velda5_client_connect_psn_token, (handle, nullptr)), NOT_FOUND, INVALID_STATE},
    {ON_CLIENT(velda5_client_connect_nintendo, (handle, nullptr)), NOT_FOUND, INVALID_STATE},
    {ON_CLIENT(velda5_client_connect_stadia, (handle, nullptr)), NOT_FOUND, INVALID_STATE},
    {ON_CLIENT(velda5_client_connect_oculus, (handle, nullptr, 0)), NOT_FOUND, INVALID_STATE},
    {ON_CLIENT(velda5_client_connect_secondary, (handle, nullptr)), NOT_FOUND, INVALID_STATE},
    {ON_CLIENT(velda5_client_get_connection_state, (handle)), OFFLINE_STATE, ONLINE_STATE},
    {ON_CLIENT(velda5_client_get_kernel_session_id_string, (handle)), EMPTY_TEXT, TEXT},
    {ON_CLIENT(velda5_client_get_kernel_session_id_visual_alias, (handle)), EMPTY_TEXT, TEXT},
    {ON_CLIENT(velda5_client_get_velda_user_id, (handle)), EMPTY_TEXT, TEXT},
    {ON_CLIENT(velda5_client_get_velda_user_external_identity_token, (handle)), EMPTY_TEXT, TEXT},
    {ON_CLIENT(velda5_client_get_plugin_endpoint, (handle, nullptr)), NUL, EMPTY_RECORD},
    {GLOBAL(velda5_release_plugin_endpoint, (nullptr)), DONE, DONE},
    {ON_CLIENT(velda5_client_create_primary_token, (handle)), EMPTY_TEXT, TEXT},
    {GLOBAL(velda5_client_primary_token_release, (nullptr)), DONE, DONE},
    {GLOBAL(velda5_client_get_authorization_size, ()), ZERO, Of(uint64_t{1})},
    {GLOBAL(velda5_client_get_authorization_by_index, (0)), NUL, SESSION},
    {ON_CLIENT(velda5_client_get_authorization_index, (handle)), Of(-1), Of(0)},

    {GLOBAL(velda5_server_create_once, (nullptr)), NOT_INITIALIZED, INVALID_PARAMETER},
    {GLOBAL(velda5_server_get_connection_state, ()), OFFLINE_STATE, ONLINE_STATE},
    {GLOBAL(velda5_server_get_kernel_session_id_string, ()), EMPTY_TEXT, TEXT},
    {GLOBAL(velda5_server_get_kernel_session_id_visual_alias, ()), EMPTY_TEXT, TEXT},
    {GLOBAL(velda5_server_get_plugin_endpoint, (nullptr)), NUL, EMPTY_RECORD},
    {GLOBAL(velda5_vdsm_create_once, (nullptr, nullptr)), NOT_INITIALIZED, BUSY},
    {GLOBAL(velda5_vdsm_get_connection_state, ()), OFFLINE_STATE, OFFLINE_STATE},
    {GLOBAL(velda5_vdsm_disconnect, ()), DONE, DONE},
    {GLOBAL(velda5_xbox_xstore_custom_dev_string_create_once, (nullptr, nullptr)), NOT_INITIALIZED, BUSY},
    {GLOBAL(velda5_xbox_xstore_custom_dev_string_get_connection_state, ()), OFFLINE_STATE, OFFLINE_STATE},
    {GLOBAL(velda5_xbox_xstore_custom_dev_string_request, (nullptr, nullptr)), NOT_INITIALIZED, SUCCESS},
    {GLOBAL(velda5_xbox_xstore_custom_dev_string_disconnect, ()), DONE, DONE},

    // Facts and telemetry
    {GLOBAL(velda5_fact, (nullptr)), FALSE, FALSE},
    {"velda5_fact_v", [](velda5_session*) { return Of(FactV(nullptr)); }, Takes::NOTHING, FALSE, FALSE},
    {GLOBAL(velda5_simple_log, (nullptr, 0, nullptr)), DONE, DONE},
    {GLOBAL(velda5_fact_context_add, (nullptr, nullptr)), FALSE, TRUE},
    {GLOBAL(velda5_fact_context_remove, (nullptr)), FALSE, TRUE},
    {GLOBAL(velda5_fact_enable_debug_mode, ()), DONE, DONE},
    {GLOBAL(velda5_fact_send_now, ()), DONE, DONE},
    {GLOBAL(velda5_fact_flush, (nullptr)), SUCCESS, SUCCESS},
    {GLOBAL(velda5_telemetry_typed_event, (nullptr, 0, nullptr)), FALSE, TRUE},

    // Presence, parties and matchmaking. The rows that end the party or the game come last among their own.
    {ON_CLIENT(velda5_presence_get_users_presence_data, (handle, nullptr, 1, nullptr)), NOT_INITIALIZED,
     INVALID_PARAMETER},
    {ON_CLIENT(velda5_presence_retrieve_cached_user_presence_data, (handle, nullptr)), NUL, NUL},
    {ON_CLIENT(velda5_presence_subscribe_user_presence_data_update, (handle, nullptr)), DONE, DONE},
    {GLOBAL(velda5_release_presence_user_presence_data, (nullptr)), DONE, DONE},
    {GLOBAL(velda5_release_presence_users_presence, (nullptr)), DONE, DONE},
    {ON_CLIENT(velda5_presence_connect, (handle, nullptr, nullptr)), DONE, DONE},

    {ON_CLIENT(velda5_party_create, (handle, nullptr, nullptr)), NOT_INITIALIZED, INVALID_PARAMETER},
    {ON_CLIENT(velda5_party_invite_send, (handle, nullptr, nullptr)), NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_party_invite_revoke, (handle, nullptr, nullptr)), NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_party_invite_accept, (handle, nullptr, nullptr)), NOT_INITIALIZED, NOT_FOUND},
    {ON_CLIENT(velda5_party_invite_reject, (handle, nullptr, nullptr)), NOT_INITIALIZED, NOT_FOUND},
    {ON_CLIENT(velda5_party_remove_member, (handle, nullptr, nullptr)), NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_party_set_leader, (handle, nullptr, nullptr)), NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_party_set_settings, (handle, nullptr, nullptr)), NOT_INITIALIZED, INVALID_PARAMETER},
    {ON_CLIENT(velda5_party_set_data, (handle, nullptr)), NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_party_set_member_data, (handle, nullptr)), NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_party_join_code_generate, (handle, nullptr)), NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_party_join_code_reset, (handle, nullptr)), NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_party_join_code_use, (handle, nullptr, nullptr)), NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_party_join, (handle, nullptr, nullptr)), NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_party_get_status, (handle)), NUL, RECORD},
    {ON_CLIENT(velda5_party_get_invited_users, (handle)), EMPTY_RECORD, EMPTY_RECORD},
    {ON_CLIENT(velda5_party_get_received_invites, (handle)), EMPTY_RECORD, EMPTY_RECORD},
    {ON_CLIENT(velda5_party_subscribe_on_get_invite, (handle, nullptr)), DONE, DONE},
    {ON_CLIENT(velda5_party_subscribe_on_get_revoke, (handle, nullptr)), DONE, DONE},
    {ON_CLIENT(velda5_party_subscribe_on_invite_accept_confirmed, (handle, nullptr)), DONE, DONE},
    {ON_CLIENT(velda5_party_subscribe_on_invite_reject_confirmed, (handle, nullptr)), DONE, DONE},
    {ON_CLIENT(velda5_party_subscribe_on_get_invite_answer, (handle, nullptr)), DONE, DONE},
    {ON_CLIENT(velda5_party_subscribe_on_party_update, (handle, nullptr)), DONE, DONE},
    {GLOBAL(velda5_release_party_status, (nullptr)), DONE, DONE},
    {ON_CLIENT(velda5_party_disband, (handle, nullptr)), NOT_INITIALIZED, SUCCESS},
    // Whether the party has gone yet depends on its push.
    {ON_CLIENT(velda5_party_leave, (handle, nullptr)), NOT_INITIALIZED, Either(Of(VELDA5_SDK_NOT_A_MEMBER), SUCCESS)},
    {GLOBAL(velda5_release_string_array, (nullptr)), DONE, DONE},

    {ON_CLIENT(velda5_matchmake_start, (handle, nullptr, nullptr)), NOT_INITIALIZED, INVALID_PARAMETER},
    {ON_CLIENT(velda5_matchmake_session_create, (handle, nullptr, nullptr)), NOT_INITIALIZED, INVALID_PARAMETER},
    {ON_CLIENT(velda5_matchmake_session_join, (handle, nullptr, nullptr)), NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_matchmake_session_remove_members, (handle, nullptr, 1, nullptr)), NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_matchmake_session_set_data, (handle, nullptr)), NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_matchmake_session_set_member_data, (handle, nullptr)), NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_matchmake_session_set_settings, (handle, nullptr, nullptr)), NOT_INITIALIZED, INVALID_PARAMETER},
    {ON_CLIENT(velda5_matchmake_session_set_variants, (handle, nullptr, 1)), NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_matchmake_subscribe_on_session_update, (handle, nullptr)), DONE, DONE},
    {ON_CLIENT(velda5_matchmake_session_get_status, (handle)), EMPTY_RECORD, RECORD, EMPTY_RECORD},
    {GLOBAL(velda5_release_matchmake_session_status, (nullptr)), DONE, DONE},
    // The backend refuses an empty owner, which ends the presence connection and with it the game.
    {ON_CLIENT(velda5_matchmake_session_set_owner, (handle, nullptr, nullptr)), NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_matchmake_stop, (handle, nullptr)), NOT_INITIALIZED, INVALID_STATE},
    {ON_CLIENT(velda5_matchmake_session_leave, (handle, nullptr)), NOT_INITIALIZED, INVALID_STATE},

    // Economy, player data and game configuration
    {ON_CLIENT(velda5_economy_apply_offer, (handle, nullptr, 1, nullptr, nullptr)), NOT_INITIALIZED, INVALID_PARAMETER},
    {ON_CLIENT(velda5_economy_process_platform_entitlements, (handle, nullptr, nullptr)), NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_economy_get_cached_states, (handle)), EMPTY_RECORD, EMPTY_RECORD, EMPTY_RECORD},
    {ON_CLIENT(velda5_economy_get_cached_state, (handle, nullptr)), NUL, NUL},
    {ON_CLIENT(velda5_economy_get_last_transaction_id, (handle)), Of(int64_t{0}), Of(int64_t{0})},
    {ON_CLIENT(velda5_economy_get_user_transactions, (handle, 0, 0, nullptr, nullptr)), NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_economy_get_user_transactions, (handle, -1, 0, nullptr, nullptr)), NOT_INITIALIZED,
     INVALID_PARAMETER},
    {ON_CLIENT(velda5_economy_get_user_transactions_reverse, (handle, 0, 0, nullptr, nullptr)), NOT_INITIALIZED,
     SUCCESS},
    {ON_CLIENT(velda5_economy_vix_apply_offer, (handle, nullptr, 1, nullptr, nullptr)), NOT_INITIALIZED,
     INVALID_PARAMETER},
    {ON_CLIENT(velda5_economy_vix_send_playtime_events, (handle, nullptr, 1, nullptr, nullptr)), NOT_INITIALIZED,
     SUCCESS},
    {ON_CLIENT(velda5_economy_cleanup_connect_callbacks, (handle)), DONE, DONE},
    {ON_CLIENT(velda5_economy_connect, (handle, nullptr, nullptr)), NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_economy_disconnect, (handle)), NOT_INITIALIZED, SUCCESS},
    {GLOBAL(velda5_release_economy_transactions, (nullptr, 1)), DONE, DONE},
    {GLOBAL(velda5_release_economy_update, (nullptr)), DONE, DONE},
    {GLOBAL(velda5_release_economy_user_state, (nullptr)), DONE, DONE},
    {GLOBAL(velda5_release_economy_user_states, (nullptr)), DONE, DONE},

    {ON_CLIENT(velda5_request_data, (handle, nullptr, 1, nullptr, nullptr)), NOT_INITIALIZED, INVALID_PARAMETER},
    {ON_CLIENT(velda5_request_own_data, (handle, nullptr, nullptr, nullptr)), NOT_INITIALIZED, INVALID_PARAMETER},
    {ON_CLIENT(velda5_request_own_data_array, (handle, nullptr, 1, nullptr, nullptr)), NOT_INITIALIZED,
     INVALID_PARAMETER},
    {ON_CLIENT(velda5_set_data, (handle, nullptr, 1, nullptr, nullptr)), NOT_INITIALIZED, INVALID_ARGUMENT},
    {ON_CLIENT(velda5_set_own_data, (handle, nullptr, nullptr, nullptr, nullptr)), NOT_INITIALIZED, INVALID_PARAMETER},
    {ON_CLIENT(velda5_set_own_data_array, (handle, nullptr, 1, nullptr, nullptr)), NOT_INITIALIZED, INVALID_ARGUMENT},
    {GLOBAL(velda5_server_request_data, (nullptr, 1, nullptr, nullptr)), NOT_INITIALIZED, INVALID_ARGUMENT},
    {GLOBAL(velda5_server_set_data, (nullptr, 1, nullptr, nullptr)), NOT_INITIALIZED, INVALID_ARGUMENT},
    {GLOBAL(velda5_release_abstract_data_key_record_array, (nullptr, 1)), DONE, DONE},

    {ON_CLIENT(velda5_game_configuration_initialize_layers, (handle, nullptr, nullptr)), NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_game_configuration_get_layers_info, (handle)), EMPTY_RECORD, RECORD, EMPTY_RECORD},
    {ON_CLIENT(velda5_get_game_configuration, (handle, nullptr, 1, nullptr, nullptr)), NOT_INITIALIZED, SUCCESS},
    {GLOBAL(velda5_release_layers_data_array, (nullptr, 1)), DONE, DONE},
    {GLOBAL(velda5_release_layers_info_array, (nullptr)), DONE, DONE},

    {ON_CLIENT(velda5_get_user_id_by_developer_login, (handle, nullptr, 1, nullptr, nullptr)), NOT_INITIALIZED,
     INVALID_PARAMETER},
    {ON_CLIENT(velda5_get_user_id_by_epic_online_services_user_id, (handle, nullptr, 1, nullptr, nullptr)),
     NOT_INITIALIZED, INVALID_PARAMETER},
    {ON_CLIENT(velda5_get_epic_online_services_user_id_by_user_id, (handle, nullptr, 1, nullptr, nullptr)),
     NOT_INITIALIZED, INVALID_PARAMETER},
    {GLOBAL(velda5_release_velda5_user_id_result_data, (nullptr, 1)), DONE, DONE},
    {GLOBAL(velda5_release_velda5_user_id_epic_online_services_result_data, (nullptr, 1)), DONE, DONE},

    // Session control and latency probe
    {ON_CLIENT(velda5_session_control_get_state, (handle)), OFFLINE_STATE, OFFLINE_STATE},
    {ON_CLIENT(velda5_session_control_get_available_data_centers, (handle, nullptr, nullptr)), NOT_INITIALIZED,
     SUCCESS},
    {ON_CLIENT(velda5_session_control_get_all_data_centers, (handle, nullptr, nullptr)), NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_session_control_start_polling_server, (handle, nullptr, nullptr)), NOT_INITIALIZED,
     INVALID_PARAMETER},
    {ON_CLIENT(velda5_session_control_stop_polling_server, (handle, nullptr)), NOT_INITIALIZED, INVALID_PARAMETER},
    {ON_CLIENT(velda5_session_control_get_cached_poling_server_result, (handle, nullptr)), NUL, RECORD},
    {ON_CLIENT(velda5_session_control_try_to_create_session, (handle, nullptr, nullptr, nullptr, nullptr, 0, nullptr)),
     NOT_INITIALIZED, INVALID_PARAMETER},
    {ON_CLIENT(velda5_session_control_connect, (handle, nullptr)), NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_session_control_disconnect, (handle)), DONE, DONE},
    {GLOBAL(velda5_release_session_control_accept_client_result, (nullptr)), DONE, DONE},
    {GLOBAL(velda5_release_session_control_data_centers_array, (nullptr, 1)), DONE, DONE},
    // The probe works without the library, and checks its arguments all the same.
    {GLOBAL(velda5_udp_echo_async, (nullptr, 0, 0, 0, nullptr, nullptr)), INVALID_PARAMETER, INVALID_PARAMETER},
    {GLOBAL(velda5_udp_echo_async, (nullptr, 0, 1, 0, nullptr, nullptr)), NO_SERVICE_ENDPOINT, NO_SERVICE_ENDPOINT},
    {GLOBAL(velda5_udp_echo_cancel_all, ()), DONE, DONE},
    {GLOBAL(velda5_release_udp_echo_async_result, (nullptr)), DONE, DONE},

    {GLOBAL(velda5_server_simple_activate_ticket, (nullptr, nullptr)), NOT_INITIALIZED, INVALID_PARAMETER},
    {GLOBAL(velda5_server_simple_activate_vdsm, (nullptr)), NOT_INITIALIZED, INVALID_PARAMETER},
    {GLOBAL(velda5_server_simple_client_accept, (nullptr)), DONE, DONE},
    {GLOBAL(velda5_server_simple_client_reject, (nullptr)), DONE, DONE},
    {GLOBAL(velda5_release_client_data, (nullptr)), DONE, DONE},
    {GLOBAL(velda5_server_simple_finish_session, (nullptr, nullptr)), NOT_INITIALIZED, SUCCESS},

    // Signalling
    {ON_SESSION(velda5_signaling_get_connection_state, (handle)), OFFLINE_STATE, OFFLINE_STATE},
    {ON_SESSION(velda5_signaling_get_received_messages_count, (handle)), ZERO, ZERO},
    {ON_SESSION(velda5_signaling_pop_received_messages, (handle)), NUL, EMPTY_RECORD, EMPTY_RECORD},
    {ON_SESSION(velda5_signaling_send, (handle, nullptr, 0, nullptr, 1)), "record of " + NOT_INITIALIZED,
     "record of " + INVALID_PARAMETER},
    {ON_SESSION(velda5_signaling_send, (handle, "user-bob", 0, nullptr, 0)), "record of " + NOT_INITIALIZED,
     "record of " + SUCCESS},
    {ON_SESSION(velda5_signaling_cleanup_connect_callbacks, (handle)), DONE, DONE},
    {ON_CLIENT(velda5_client_signaling_connect, (handle, nullptr, nullptr)), NOT_INITIALIZED,
     SUCCESS + " with a handle"},
    // The server's component is connected already, for its handle.
    {GLOBAL(velda5_server_signaling_connect, (nullptr, nullptr)), NOT_INITIALIZED, INVALID_STATE + " with a handle"},
    {ON_SESSION(velda5_signaling_disconnect, (handle)), NOT_INITIALIZED, SUCCESS},
    {GLOBAL(velda5_release_signaling_event_array, (nullptr)), DONE, DONE},
    {GLOBAL(velda5_release_signaling_send_result, (nullptr)), DONE, DONE},

    // Leaderboards
    {ON_CLIENT(velda5_leaderboards_get, (handle, nullptr, 1, nullptr)), NOT_INITIALIZED, INVALID_PARAMETER},
    {ON_CLIENT(velda5_leaderboards_filtered_get, (handle, nullptr, nullptr, 1, nullptr)), NOT_INITIALIZED,
     INVALID_PARAMETER},
    {ON_CLIENT(velda5_leaderboards_update, (handle, nullptr, nullptr, 1, nullptr)), NOT_INITIALIZED, INVALID_PARAMETER},
    {GLOBAL(velda5_server_leaderboards_update, (nullptr, nullptr, 1, nullptr)), NOT_INITIALIZED, INVALID_PARAMETER},
    {GLOBAL(velda5_leaderboards_release_leaderboard_board, (nullptr, 1)), DONE, DONE},

    // Tournaments
    {ON_CLIENT(velda5_vix_create_tournament, (handle, nullptr, nullptr)), NOT_INITIALIZED, INVALID_PARAMETER},
    {ON_CLIENT(velda5_vix_get_created_tournaments, (handle, nullptr)), NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_vix_get_sorted_tournaments, (handle, nullptr, nullptr)), NOT_INITIALIZED, INVALID_PARAMETER},
    {ON_CLIENT(velda5_vix_get_tournaments, (handle, nullptr, nullptr)), NOT_INITIALIZED, INVALID_PARAMETER},
    {ON_CLIENT(velda5_vix_get_tournaments_by_hash, (handle, nullptr, nullptr)), NOT_INITIALIZED, INVALID_PARAMETER},
    {ON_CLIENT(velda5_vix_post_tournament_attempt_increment, (handle, nullptr, nullptr, nullptr, nullptr)),
     NOT_INITIALIZED, INVALID_PARAMETER},
    {ON_CLIENT(velda5_vix_post_tournament_attempt_result, (handle, nullptr, 0.0, nullptr)), NOT_INITIALIZED,
     INVALID_PARAMETER},
    {ON_CLIENT(velda5_vix_post_tournament_result, (handle, nullptr, 0.0, nullptr, nullptr)), NOT_INITIALIZED,
     INVALID_PARAMETER},
    {GLOBAL(velda5_vix_tournaments_release_vix_tournament_data, (nullptr)), DONE, DONE},
    {GLOBAL(velda5_vix_tournaments_release_vix_tournament_data_array, (nullptr, 1)), DONE, DONE},

    // Ratings and challenges
    {ON_CLIENT(velda5_ratings_get, (handle, nullptr, nullptr, 1, nullptr)), NOT_INITIALIZED, INVALID_PARAMETER},
    {ON_CLIENT(velda5_ratings_update, (handle, nullptr, nullptr, nullptr, 1, nullptr)), NOT_INITIALIZED,
     INVALID_PARAMETER},
    {GLOBAL(velda5_server_ratings_get, (nullptr, nullptr, 1, nullptr)), NOT_INITIALIZED, INVALID_PARAMETER},
    {GLOBAL(velda5_server_ratings_update, (nullptr, nullptr, 1, nullptr)), NOT_INITIALIZED, INVALID_PARAMETER},
    {GLOBAL(velda5_ratings_release_ratings_entry, (nullptr, 1)), DONE, DONE},
    {ON_CLIENT(velda5_challenges_get, (handle, nullptr, nullptr)), NOT_INITIALIZED, SUCCESS},
    {GLOBAL(velda5_challenges_client_status_release, (nullptr)), DONE, DONE},
    {GLOBAL(velda5_server_challenges_register_users, (nullptr, 1)), NOT_INITIALIZED, SUCCESS},
    {GLOBAL(velda5_server_challenges_remove_users, (nullptr, 1)), NOT_INITIALIZED, SUCCESS},
    {GLOBAL(velda5_server_challenges_submit_user_event, (nullptr, 1)), NOT_INITIALIZED, SUCCESS},

    // Diagnostics and reports
    {GLOBAL(velda5_diagnostics_crash_dump_upload, (nullptr, nullptr)), NOT_FOUND, INVALID_PARAMETER},
    {GLOBAL(velda5_diagnostics_get_crash_reporter_user_token, (nullptr)), INVALID_PARAMETER, INVALID_PARAMETER},
    {GLOBAL(velda5_diagnostics_release_crash_reporter_user_token, (nullptr)), DONE, DONE},
    {GLOBAL(velda5_diagnostics_crash_dump_upload_user_token, (nullptr, nullptr, nullptr)), INVALID_PARAMETER,
     INVALID_PARAMETER},
    {ON_CLIENT(velda5_send_user_report, (handle, nullptr, nullptr, nullptr)), NOT_INITIALIZED, INVALID_PARAMETER},

    // Studio services
    {GLOBAL(velda5_kova_create_once, (nullptr, nullptr)), NOT_INITIALIZED, BUSY},
    {GLOBAL(velda5_kova_connect_developer, (nullptr)), NOT_INITIALIZED, INVALID_STATE},
    {GLOBAL(velda5_kova_connect_steam, (nullptr, 1)), NOT_INITIALIZED, INVALID_PARAMETER},
    {GLOBAL(velda5_kova_connect_steam, (nullptr, 0)), NOT_INITIALIZED, INVALID_STATE},
    {GLOBAL(velda5_kova_connect_epic_online_services, (nullptr)), NOT_INITIALIZED, INVALID_STATE},
    {GLOBAL(velda5_kova_connect_xbox, (nullptr)), NOT_INITIALIZED, INVALID_STATE},
    {GLOBAL(velda5_kova_connect_xbox_xstore, (nullptr, nullptr)), NOT_INITIALIZED, INVALID_STATE},
    {GLOBAL(velda5_kova_connect_psn_token, (nullptr)), NOT_INITIALIZED, INVALID_STATE},
    {GLOBAL(velda5_kova_connect_psn_code, (nullptr, 0)), NOT_INITIALIZED, INVALID_STATE},
    {GLOBAL(velda5_kova_connect_nintendo, (nullptr)), NOT_INITIALIZED, INVALID_STATE},
    {GLOBAL(velda5_kova_connect_stadia, (nullptr)), NOT_INITIALIZED, INVALID_STATE},
    {GLOBAL(velda5_kova_get_connection_state, ()), OFFLINE_STATE, ONLINE_STATE},
    {GLOBAL(velda5_kova_get_velda_user_id, ()), EMPTY_TEXT, TEXT},
    {GLOBAL(velda5_kova_get_kernel_session_id_string, ()), EMPTY_TEXT, TEXT},
    {GLOBAL(velda5_kova_get_kernel_session_id_visual_alias, ()), EMPTY_TEXT, TEXT},
    {GLOBAL(velda5_kova_telemetry_event, (nullptr, 0, nullptr)), FALSE, TRUE},
    {GLOBAL(velda5_kova_telemetry_context_add, (nullptr, nullptr)),
     FALSE,
     TRUE,
     {},
     {},
     {"false (AES::UpdateContext not implemented!!!)"}},
    {GLOBAL(velda5_kova_telemetry_context_remove, (nullptr)),
     FALSE,
     TRUE,
     {},
     {},
     {"false (AES::RemoveContext not implemented!!!)"}},
    {GLOBAL(velda5_kova_xbox_xstore_custom_dev_string_create_once, (nullptr, nullptr)), NOT_INITIALIZED, BUSY},
    {GLOBAL(velda5_kova_xbox_xstore_custom_dev_string_get_connection_state, ()), OFFLINE_STATE, OFFLINE_STATE},
    {GLOBAL(velda5_kova_xbox_xstore_custom_dev_string_request, (nullptr, nullptr)), NOT_INITIALIZED, SUCCESS},
    {GLOBAL(velda5_kova_xbox_xstore_custom_dev_string_disconnect, ()), DONE, DONE},
    {GLOBAL(velda5_kova_account_get_status, ()), "no status", "status"},
    {GLOBAL(velda5_kova_account_get_link, (nullptr)), NOT_INITIALIZED, NOT_INITIALIZED},
    {GLOBAL(velda5_kova_account_connect, (nullptr)), DONE, DONE},
    {GLOBAL(velda5_kova_account_disconnect, ()), DONE, DONE},
    {GLOBAL(velda5_kova_banner_get_banners, (nullptr, 1, nullptr, nullptr)), NOT_INITIALIZED, INVALID_PARAMETER},
    {GLOBAL(velda5_kova_banner_get_banners, (nullptr, -1, nullptr, nullptr)), NOT_INITIALIZED, INVALID_PARAMETER},
    {GLOBAL(velda5_kova_banner_get_banners_from_cache, (nullptr)), FALSE, FALSE},
    {GLOBAL(velda5_kova_crosssave_submit, (nullptr, nullptr, nullptr)), NOT_INITIALIZED, INVALID_PARAMETER},
    {GLOBAL(velda5_kova_crosssave_get_cooldown_ms, ()), Of(int64_t{0}), Of(int64_t{0})},
    {GLOBAL(velda5_kova_crosssave_get_transfer_info, (nullptr, nullptr)), NOT_INITIALIZED, SUCCESS},
    {GLOBAL(velda5_kova_crosssave_complete_transfer, (nullptr, nullptr, nullptr, nullptr)), NOT_INITIALIZED,
     INVALID_PARAMETER},
    {GLOBAL(velda5_kova_crosssave_skip_transfer, (nullptr, nullptr, nullptr)), NOT_INITIALIZED, INVALID_PARAMETER},
    {GLOBAL(velda5_kova_entitlements_get, (nullptr)), NOT_INITIALIZED, SUCCESS},
    {GLOBAL(velda5_kova_entitlement_consume, (nullptr, nullptr)), NOT_INITIALIZED, SUCCESS},

    // Null members of records
    {GLOBAL(velda5_client_create, (&CONFIG_WITHOUT_PLUGINS)), NUL, SESSION},
    {GLOBAL(velda5_server_create_once, (&CONFIG_WITHOUT_PLUGINS)), NOT_INITIALIZED, BUSY},
    {ON_CLIENT(velda5_request_data, (handle, &KEY_WITHOUT_NAMES, 1, nullptr, nullptr)), NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_request_own_data_array, (handle, NO_TEXT, 1, nullptr, nullptr)), NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_set_data, (handle, &KEY_WITHOUT_CONTAINERS, 1, nullptr, nullptr)), NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_set_data, (handle, &KEY_WITH_CONTAINER_WITHOUT_DATA, 1, nullptr, nullptr)), NOT_INITIALIZED,
     INVALID_PARAMETER},
    {ON_CLIENT(velda5_set_own_data, (handle, "save", &RECORD_WITHOUT_DATA, nullptr, nullptr)), NOT_INITIALIZED,
     INVALID_PARAMETER},
    {ON_CLIENT(velda5_set_own_data_array, (handle, &CONTAINER_WITHOUT_DATA, 1, nullptr, nullptr)), NOT_INITIALIZED,
     INVALID_PARAMETER},
    {GLOBAL(velda5_server_request_data, (&KEY_WITHOUT_NAMES, 1, nullptr, nullptr)), NOT_INITIALIZED, SUCCESS},
    {GLOBAL(velda5_server_set_data, (&KEY_WITHOUT_CONTAINERS, 1, nullptr, nullptr)), NOT_INITIALIZED, SUCCESS},
    {GLOBAL(velda5_server_set_data, (&KEY_WITH_CONTAINER_WITHOUT_DATA, 1, nullptr, nullptr)), NOT_INITIALIZED,
     INVALID_PARAMETER},
    {ON_CLIENT(velda5_leaderboards_get, (handle, &BOARD_WITHOUT_ID, 1, nullptr)), NOT_INITIALIZED, INVALID_PARAMETER},
    {ON_CLIENT(velda5_leaderboards_filtered_get, (handle, nullptr, NO_TEXT, 1, nullptr)), NOT_INITIALIZED,
     INVALID_PARAMETER},
    {ON_CLIENT(velda5_leaderboards_update, (handle, "weekly", &ENTRY_WITHOUT_TEXTS, 1, nullptr)), NOT_INITIALIZED,
     SUCCESS},
    {GLOBAL(velda5_server_leaderboards_update, ("weekly", &ENTRY_WITHOUT_TEXTS, 1, nullptr)), NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_ratings_get, (handle, "skill", NO_TEXT, 1, nullptr)), NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_ratings_update, (handle, "skill", nullptr, &RATING_WITHOUT_TEXTS, 1, nullptr)), NOT_INITIALIZED,
     SUCCESS},
    {GLOBAL(velda5_server_ratings_get, ("skill", NO_TEXT, 1, nullptr)), NOT_INITIALIZED, SUCCESS},
    {GLOBAL(velda5_server_ratings_update, ("skill", &RATING_WITHOUT_TEXTS, 1, nullptr)), NOT_INITIALIZED, SUCCESS},
    {GLOBAL(velda5_server_challenges_register_users, (NO_TEXT, 1)), NOT_INITIALIZED, INVALID_PARAMETER},
    {GLOBAL(velda5_server_challenges_remove_users, (NO_TEXT, 1)), NOT_INITIALIZED, INVALID_PARAMETER},
    {GLOBAL(velda5_server_challenges_submit_user_event, (&USER_WITHOUT_EVENTS, 1)), NOT_INITIALIZED, SUCCESS},
    {GLOBAL(velda5_server_challenges_submit_user_event, (&USER_WITH_EVENT_WITHOUT_ATTRIBUTES, 1)), NOT_INITIALIZED,
     SUCCESS},
    {GLOBAL(velda5_diagnostics_crash_dump_upload, (&DUMP_WITHOUT_DATA, nullptr)), NOT_FOUND, INVALID_PARAMETER},
    {GLOBAL(velda5_diagnostics_crash_dump_upload, (&DUMP_WITHOUT_PROPERTIES, nullptr)), NOT_FOUND, SUCCESS},
    // An empty token names no host: the callback, if any, would tell VELDA5_INTERNAL_ERROR.
    {GLOBAL(velda5_diagnostics_crash_dump_upload_user_token, (nullptr, &DUMP_WITHOUT_PROPERTIES, nullptr)), SUCCESS,
     SUCCESS},
    {ON_CLIENT(velda5_send_user_report, (handle, nullptr, &REPORT_WITHOUT_PROPERTIES, nullptr)), NOT_INITIALIZED,
     SUCCESS},
    {ON_CLIENT(velda5_economy_apply_offer, (handle, &OFFER_WITHOUT_TEXTS, 1, nullptr, nullptr)), NOT_INITIALIZED,
     SUCCESS},
    {ON_CLIENT(velda5_economy_vix_apply_offer, (handle, &DISCOUNT_WITHOUT_DISCOUNTS, 1, nullptr, nullptr)),
     NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_economy_vix_send_playtime_events, (handle, &PLAYTIME_WITHOUT_ID, 1, nullptr, nullptr)),
     NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_economy_get_cached_state, (handle, "")), NUL, EMPTY_RECORD},
    {ON_CLIENT(velda5_presence_get_users_presence_data, (handle, NO_TEXT, 1, nullptr)), NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_get_user_id_by_developer_login, (handle, NO_TEXT, 1, nullptr, nullptr)), NOT_INITIALIZED,
     SUCCESS},
    {ON_CLIENT(velda5_get_game_configuration, (handle, &COMPONENT_WITHOUT_TEXTS, 1, nullptr, nullptr)), NOT_INITIALIZED,
     SUCCESS},
    {ON_CLIENT(velda5_vix_create_tournament, (handle, &TOURNAMENT_WITHOUT_TEXTS, nullptr)), NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_vix_get_tournaments, (handle, &FILTER_WITHOUT_ARRAYS, nullptr)), NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_vix_get_sorted_tournaments, (handle, &SORTED_FILTER_WITHOUT_ARRAYS, nullptr)), NOT_INITIALIZED,
     SUCCESS},
    {GLOBAL(velda5_kova_banner_get_banners, (NO_TEXT, 1, nullptr, nullptr)), NOT_INITIALIZED, SUCCESS},
    {GLOBAL(velda5_kova_crosssave_submit, (nullptr, &SNAPSHOT_WITHOUT_SAVES, nullptr)), NOT_INITIALIZED,
     INVALID_PARAMETER},
    {GLOBAL(velda5_kova_crosssave_submit, (nullptr, &SNAPSHOT_WITH_SAVE_WITHOUT_DATA, nullptr)), NOT_INITIALIZED,
     INVALID_PARAMETER},
    {GLOBAL(velda5_kova_crosssave_complete_transfer, (nullptr, "id", &SNAPSHOT_WITH_SAVE_WITHOUT_DATA, nullptr)),
     NOT_INITIALIZED, INVALID_PARAMETER},
    {ON_CLIENT(velda5_party_create, (handle, &PARTY_WITHOUT_TEXTS, nullptr)), NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_matchmake_session_set_variants, (handle, &VARIANT_WITHOUT_TEXTS, 1)), NOT_INITIALIZED,
     INVALID_STATE},
    {ON_CLIENT(velda5_matchmake_session_remove_members, (handle, NO_TEXT, 1, nullptr)), NOT_INITIALIZED, INVALID_STATE},
    // Out of a game, the first start is taken; the later ones see it or not, as its push has come or not.
    {ON_CLIENT(velda5_matchmake_start, (handle, &START_WITHOUT_ARRAYS, nullptr)), NOT_INITIALIZED, SUCCESS},
    {ON_CLIENT(velda5_matchmake_start, (handle, &START_WITH_VARIANT_WITHOUT_VALUES, nullptr)), NOT_INITIALIZED,
     Either(SUCCESS, INVALID_STATE, BUSY)},
    {ON_CLIENT(velda5_matchmake_session_create, (handle, &GAME_WITHOUT_ARRAYS, nullptr)), NOT_INITIALIZED,
     Either(SUCCESS, INVALID_STATE, BUSY)},
    {GLOBAL(velda5_server_simple_activate_ticket, (&INFO_WITHOUT_ANYTHING, &TICKET_WITHOUT_TEXTS)), NOT_INITIALIZED,
     INVALID_STATE},
    {GLOBAL(velda5_server_simple_activate_vdsm, (&INFO_WITHOUT_ANYTHING)), NOT_INITIALIZED, SUCCESS},

    // Pointers to null pointers, and a token that is set
    {GLOBAL(velda5_release_party_status, (&g_no_party_status)), DONE, DONE},
    {GLOBAL(velda5_release_string_array, (&g_no_string_array)), DONE, DONE},
    {GLOBAL(velda5_release_matchmake_session_status, (&g_no_matchmake_status)), DONE, DONE},
    {GLOBAL(velda5_release_presence_user_presence_data, (&g_no_presence_data)), DONE, DONE},
    {GLOBAL(velda5_release_presence_users_presence, (&g_no_users_presence)), DONE, DONE},
    {GLOBAL(velda5_leaderboards_release_leaderboard_board, (&g_no_boards, 1)), DONE, DONE},
    {GLOBAL(velda5_ratings_release_ratings_entry, (&g_no_ratings, 1)), DONE, DONE},
    {GLOBAL(velda5_diagnostics_release_crash_reporter_user_token, (&g_no_token)), DONE, DONE},
    {"velda5_diagnostics_get_crash_reporter_user_token", AskForATokenThatIsThere, Takes::NOTHING, INVALID_PARAMETER,
     INVALID_PARAMETER},

    // These end what the rows above need, and so come last: after the first of them the client leads no party and plays
    // no game. Once verbose logging is on, the transfers of every later start describe themselves on the standard error
    // stream, for the rest of the process.
    {GLOBAL(velda5_enable_verbose_logging, ()), DONE, DONE},
    {GLOBAL(velda5_disconnect_everything, ()), INVALID_STATE, SUCCESS},
    {ON_CLIENT(velda5_client_disconnect, (handle)), DONE, DONE},
    {ON_CLIENT(velda5_presence_disconnect, (handle)), DONE, DONE},
    {GLOBAL(velda5_server_disconnect, ()), DONE, DONE},
    {GLOBAL(velda5_kova_disconnect, ()), DONE, DONE},
    {GLOBAL(velda5_term, ()), DONE, DONE},
};

#undef GLOBAL
#undef ON_CLIENT
#undef ON_SESSION

/// The names of the project's list of exports, which both builds and the headers are held to.
std::set<std::string> ListedExports()
{
    // A set, so that neither the order of the lines nor a repeated name matters to the comparison.
    std::set<std::string> names;
    std::ifstream list(VELDA5_EXPORT_LIST);
    // ASSERT_TRUE returns without a value and so cannot stand in a function that gives one back.
    // When the file does not open, this is recorded, and the empty set returned then fails the
    // comparison too.
    EXPECT_TRUE(list);
    for (std::string line; std::getline(list, line);)
    {
        // Blank lines and lines that begin with # are no names. Any other line is taken as it is,
        // so a space before or after a name would make it a different one.
        if (!line.empty() && line[0] != '#')
            names.insert(line);
    }
    return names;
}

// Fails both ways: for a listed export that has no row, and for a row whose name is not on the
// list. It reads names alone and calls nothing, so it needs neither the library nor the backend.
TEST(MisuseTable, HasARowForEveryExport)
{
    std::set<std::string> rows;
    for (const Row& row : ROWS)
        rows.insert(row.name);
    EXPECT_EQ(rows, ListedExports());
}

// Runs the table in the situations that the tests below set up. StartEverything() builds the full
// live state once, and Revive() repairs it before each row, as a row may have signed something out
// or disconnected it. The party and the game are the exception: they are made once, and the order
// of the table protects them.
class Misuse : public KovaTest
{
protected:
    /// Each situation begins with the library not started: in a program of its own, as CTest runs each test, never
    /// started before.
    void SetUp() override
    {
        // Without the overrides the library could not be led to the backend that the test runs
        // itself. A skip in SetUp() keeps the body of the test from running.
        if (!ENVIRONMENT_OVERRIDES)
            GTEST_SKIP() << "this build cannot be pointed at the local backend";
    }

    /// Runs every row and checks what it gave.
    template <class Expected>
    void RunAll(const char* situation, velda5_session* handle, Expected expected)
    {
        // For the situations without a running library, where nothing has to be repaired between
        // rows. Rows that take no handle are given one all the same and ignore it.
        for (const Row& row : ROWS)
        {
            // `expected` picks the column for the situation, so both callers share this loop.
            // EXPECT and not ASSERT, so that one wrong row does not hide the ones after it.
            EXPECT_EQ(row.call(handle), expected(row)) << row.name << ", " << situation;
            // Asked after each row and not once at the end, so that an assertion line is blamed on
            // the call that wrote it. The `assertions` column is not consulted here, as it holds
            // for a live session alone.
            EXPECT_THAT(TakeAssertions(), IsEmpty()) << row.name << ", " << situation;
        }
    }

    /// The library started, with a client, the server and the studio's session online, and the client's presence
    /// connected, leading a party, in a game session and with its configuration layers ready; the manager and both
    /// sessions of the custom developer string created.
    void StartEverything()
    {
        // The order below matters: the sessions come first, then Revive() brings the server and
        // the presence online, and only then can the party and the game be made, since both need
        // the presence.
        ASSERT_EQ(Start(), VELDA5_SUCCESS);
        // Has to be set before Revive(), which asks for the state of this handle.
        alice = SignIn("alice");
        SignInKova("alice");
        // Unlike CONFIG_WITHOUT_PLUGINS this one is filled in properly, with the null array
        // matched by a count of zero.
        const velda5_session_config config{TITLE_SECRET, {.session = nullptr}, nullptr, 0};
        // Only creates the server's session. It goes online in Revive(), which activates it with a
        // ticket from the backend.
        ASSERT_EQ(velda5_server_create_once(&config), VELDA5_SUCCESS);
        ASSERT_EQ(velda5_vdsm_create_once(TITLE_SECRET, nullptr), VELDA5_SUCCESS);
        ASSERT_EQ(velda5_xbox_xstore_custom_dev_string_create_once(TITLE_SECRET, nullptr), VELDA5_SUCCESS);
        ASSERT_EQ(velda5_kova_xbox_xstore_custom_dev_string_create_once(TITLE_SECRET, nullptr), VELDA5_SUCCESS);
        // This connect is where the test gets the handle of the server session. As it is done
        // here, the row for the same export finds the component connected and expects a wrong
        // state together with a handle.
        server = velda5_server_signaling_connect(nullptr, nullptr).handle;
        ASSERT_NE(server, nullptr);
        // Revive() calls this function when the library is not running. The two do not chase each
        // other, because Start() has succeeded by now; had it failed, the check above would have
        // returned first.
        Revive();

        // The texts are given, so the party has something to show, unlike PARTY_WITHOUT_TEXTS in
        // the table.
        const velda5_party_create_params party{{4, VELDA5_PARTY_INVITE_DELEGATION_OWNER, 0, 1, 0}, "data", "mine"};
        ASSERT_EQ(velda5_party_create(alice, &party, nullptr), VELDA5_SUCCESS);
        // A successful code says only that the request was taken. The party shows in the status
        // later, so the library is pumped until it does.
        PumpUntil([this] { return LeadsAParty(); });
        // All zero, which is enough to open a game with the party's leader as its only player.
        const velda5_matchmake_session_create_params game{};
        ASSERT_EQ(velda5_matchmake_session_create(alice, &game, nullptr), VELDA5_SUCCESS);
        PumpUntil([this] { return InAGame(); });
        // Lets whatever the party and the game have set off come to rest before the first row
        // runs.
        Settle();
    }

    /// Brings back what a row may have ended, but for the party and the game, which the rows that end them keep for
    /// last.
    void Revive()
    {
        // With the library gone nothing can be repaired one by one, so everything is built anew,
        // and the party and the game with it.
        if (!velda5_is_initialized())
            return StartEverything();
        // What the last row asked for has its answer first.
        Settle();
        // A row may have signed the client out, as velda5_client_disconnect() does, or may have
        // left it on its way there.
        if (velda5_client_get_connection_state(alice) != ONLINE)
        {
            // Anything but online may still be a state in between. The connect is asked for only
            // once the client is fully offline, since a session in another state can refuse it, as
            // the connect rows on a live client show.
            PumpUntilState(alice, OFFLINE);
            ASSERT_EQ(velda5_client_connect_developer(alice, "alice"), VELDA5_SUCCESS);
            // The presence and the configuration layers below work through this client, so it has
            // to be online before they are looked at.
            PumpUntilState(alice, ONLINE);
        }
        // The studio's session has its own sign-in and can be lost without the client, so it gets
        // the same three steps: wait until offline, connect, wait until online.
        if (velda5_kova_get_connection_state() != ONLINE)
        {
            PumpUntil([] { return velda5_kova_get_connection_state() == OFFLINE; });
            ASSERT_EQ(velda5_kova_connect_developer("alice"), VELDA5_SUCCESS);
            PumpUntil([] { return velda5_kova_get_connection_state() == ONLINE; });
        }
        // The server's state is looked at on its own too, for velda5_server_disconnect() ends it
        // without touching the client.
        if (velda5_server_get_connection_state() != ONLINE)
        {
            PumpUntil([] { return velda5_server_get_connection_state() == OFFLINE; });
            // Each activation asks the backend for a new pending session, so a ticket is not used
            // a second time.
            const auto pending = backend.OpenGameSession();
            // The ticket borrows its texts from `pending` through c_str() and does not own them.
            // `pending` therefore has to outlive the activation, and both stay within this block.
            ticket = {pending.velda_auth_ticket().c_str(), pending.server_token().c_str(), "localhost", backend.Port(),
                      1};
            ASSERT_EQ(velda5_server_simple_activate_ticket(&activate_info, &ticket), VELDA5_SUCCESS);
            PumpUntil([] { return velda5_server_get_connection_state() == ONLINE; });
        }
        // Comes after the client's sign-in, without which there is no session for the presence to
        // belong to.
        if (!PresenceConnected())
        {
            // This export returns nothing, so there is no code to check. Whether it worked shows
            // only in PresenceConnected(), which the next line waits for.
            velda5_presence_connect(alice, nullptr, "static");
            PumpUntil([this] { return PresenceConnected(); });
        }
        // Asked for every time, not only when something was lost, and without a callback. The loop
        // below finds out when the layers are there.
        velda5_game_configuration_initialize_layers(alice, nullptr, nullptr);
        // Before the layers arrive the export gives a record with a count of zero, not null, which
        // is why the count can be read without a check.
        PumpUntil([this] {
            velda5_layers_info_array* layers = velda5_game_configuration_get_layers_info(alice);
            const bool ready = layers->count > 0;
            // Every round of the wait gets a record of its own, so each is released here, after
            // its count has been copied.
            velda5_release_layers_info_array(layers);
            return ready;
        });
        Settle();
        // The reconnects above change states as well. What was noted of them is taken and dropped
        // here, so that the next row does not start with it.
        TakeChanges(alice);
        TakeKovaChanges();
    }

    // True when `alice` is the only member and the owner. The count is tested first, so the first
    // member is read only if there is one. Needs a live session with its presence, as the status
    // is null without the library.
    bool LeadsAParty() const
    {
        velda5_party_status* status = velda5_party_get_status(alice);
        const bool leads = status->members_count == 1 && status->members[0].is_owner;
        // Frees the record that this call was given; the answer has been copied before, as the
        // fields may not be read afterwards.
        velda5_release_party_status(&status);
        return leads;
    }

    // Asks the game's state through the public export, as a game would. The status is a record
    // even when there is no game, so its state can be read without a check for null.
    bool InAGame() const
    {
        velda5_matchmake_session_status* status = velda5_matchmake_session_get_status(alice);
        const bool playing = status->state == VELDA5_MATCHMAKE_STATE_GAME;
        velda5_release_matchmake_session_status(&status);
        return playing;
    }

    /// Whether the parties and matchmaking of `alice` can work, which no export tells.
    bool PresenceConnected() const
    {
        // Goes past the exports into the library's own registry, which ties this check to internal
        // names: a change to the registry or the presence service has to be followed here.
        const ApiRegistry& registry = *GetApiRegistry();
        const int32_t index = registry.IndexOfClient(alice);
        // A negative index would turn into a huge one by the cast, and at() would then throw
        // instead of reading outside the list.
        return registry.clients.at(static_cast<std::size_t>(index))->GetPresence().CheckPresenceConnected() ==
               Api::Errors::SUCCESS;
    }

    // Set by StartEverything() and null until then. After velda5_term() it still holds the old
    // address, which the second test uses on purpose as a handle that has gone.
    velda5_session* alice = nullptr;
    // Not null once StartEverything() has passed its check. The handle test uses it as a session
    // that is real but of the wrong kind for client exports.
    velda5_session* server = nullptr;
    // Left zeroed, as the activation in Revive() needs nothing from it.
    velda5_server_simple_activate_info activate_info{};
    // Filled anew at each activation of the server. Its texts are borrowed, so outside the block
    // in Revive() that fills it they are not to be read.
    velda5_server_simple_ticket_info ticket{};
    // A member, so it is in place from the construction of the fixture on, before any test calls
    // Start(), and for as long as the fixture lives.
    const ScopedVariable transport{"VELDA5_PUSH_TRANSPORT", "stream"};
};

// Uses the address of an int as the handle, so an export that read through it would find no
// session there. The rows include velda5_init() with null arguments, and the last check shows that
// neither it nor any other row has started the library.
TEST_F(Misuse, BeforeTheLibraryStartsEveryExportGivesItsEmptyResult)
{
    int local = 0;
    RunAll("before init", reinterpret_cast<velda5_session*>(&local), [](const Row& row) { return row.absent; });
    EXPECT_FALSE(velda5_is_initialized());
}

// Passes the handle of a client that was online a moment ago, now that the library has ended. An
// export must recognise that without reading what the address once held.
TEST_F(Misuse, AfterTheLibraryEndsEveryExportGivesItsEmptyResult)
{
    StartEverything();
    velda5_term();
    // Most rows leave `after_term` empty and have to answer as before the start. The two rows on
    // the backend's clock set it, since what was learned about the clock outlasts the library.
    RunAll("after term", alice, [](const Row& row) { return row.after_term.empty() ? row.absent : row.after_term; });
}

// The one test that reads the `live` and `assertions` columns. Null arguments may be refused or
// taken as empty; which of the two applies is written down row by row.
TEST_F(Misuse, NullArgumentsOnALiveSessionAreRefusedOrTakenAsEmpty)
{
    StartEverything();
    for (const Row& row : ROWS)
    {
        // Before each row, so that a row such as velda5_client_disconnect() does not decide the
        // outcome of the next. It does not bring back the party or the game, which is why the rows
        // that end those stand where they do.
        Revive();
        // Is() and not a plain comparison, because some outcomes depend on whether a push has come
        // and were joined by Either().
        EXPECT_THAT(row.call(row.takes == Takes::NOTHING ? nullptr : alice), Is(row.live)) << row.name;
        // Compares the whole list, so a missing line fails as much as an extra one. For a row that
        // names no lines the call must have written none.
        EXPECT_EQ(TakeAssertions(), row.assertions) << row.name;
    }
}

// Tries four wrong handles while the library is running and a proper client is online. The answer
// has to be the one for no session at all, so an export may only compare the handle with those it
// knows, not look inside it.
TEST_F(Misuse, AHandleThatIsNotTheSessionsIsNeverRead)
{
    // A client of an earlier start, whose address no session of this start has.
    ASSERT_EQ(Start(), VELDA5_SUCCESS);
    // The three clients exist at the same time, so their addresses differ. After the restart
    // `alice` and `server` can have taken over two of them at most, which leaves at least one that
    // is neither.
    std::vector<velda5_session*> earlier;
    earlier.reserve(3);
    for (int each = 0; each < 3; ++each)
        earlier.push_back(CreateClient());
    // Ends the first start and its sessions; from here on the addresses in `earlier` are compared
    // and passed on but not read by the test.
    velda5_term();
    StartEverything();
    // Picks the first of the old addresses that neither of the two new handles has taken over. If
    // both took one, the third is found.
    const auto stale =
        std::ranges::find_if(earlier, [&](velda5_session* old) { return old != alice && old != server; });
    // Has to hold before the list below, which reads through `stale`.
    ASSERT_NE(stale, earlier.end());

    int local = 0;
    // The text goes into the failure message, as a bare address would not tell which case went
    // wrong. The server session is the odd one: it is alive, and wrong only for exports that want
    // a client.
    const std::pair<const char*, velda5_session*> handles[] = {
        {"null", nullptr},
        {"a local's address", reinterpret_cast<velda5_session*>(&local)},
        {"a client of an earlier start", *stale},
        {"the server session", server},
    };
    for (const auto& [what, handle] : handles)
    {
        for (const Row& row : ROWS)
        {
            // Leaves out the rows that take no handle, and the server session where the export
            // accepts it. Every other pair of row and handle is tried.
            if (row.takes == Takes::NOTHING || (row.takes == Takes::CLIENT_OR_SERVER && handle == server))
                continue;
            // A call with a wrong handle ought to change nothing, but the state is made whole
            // again all the same, so that each row is judged against a fully live library.
            Revive();
            // An empty `foreign` means that a wrong handle is answered as if the library were not
            // there, even though it runs. velda5_signaling_pop_received_messages() differs: null
            // without the library, but an empty record for a wrong handle.
            EXPECT_EQ(row.call(handle), row.foreign.empty() ? row.absent : row.foreign) << row.name << ", " << what;
            // A wrong handle is the game's mistake and is to be answered quietly, so no assertion
            // line is accepted here for any row, not even for one that lists some.
            EXPECT_THAT(TakeAssertions(), IsEmpty()) << row.name << ", " << what;
        }
    }
}

} // namespace
} // namespace Quill::Testing
