/* A very small game: it signs a player in, posts a score, prints the leaderboard, plays a match on a dedicated server
 * and signs out. The game is its own dedicated server here, in the same process.
 *
 * scripts/demo runs it against the local backend. With --log it also prints the library's log. */

#define _POSIX_C_SOURCE 200809L

#include <velda5/velda5.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* The frame loop. A real game has one of its own, calls velda5_update() in it, and never waits. */

enum
{
    FRAME_MS = 16,
    PATIENCE_IN_FRAMES = 30 * 1000 / FRAME_MS
};

static void fail(const char* step, uint32_t code, const char* message)
{
    fprintf(stderr, "%s failed with %u (%s) %s\n", step, code, velda5_get_error_message(code), message);
    exit(EXIT_FAILURE);
}

static void check(const char* step, uint32_t code)
{
    if (code != VELDA5_SUCCESS)
        fail(step, code, "");
}

/* What the callbacks tell the scene that waits for them. */
static struct
{
    bool done;
    uint32_t code;
    char message[512];
} outcome;

static void finish(uint32_t code, const char* message)
{
    outcome.done = true;
    outcome.code = code;
    snprintf(outcome.message, sizeof outcome.message, "%s", message);
}

/* Runs frames until a callback has finished the step that was started with the result `started`. */
static void await(const char* step, uint32_t started)
{
    const struct timespec frame_time = {0, FRAME_MS * 1000L * 1000L};

    check(step, started);
    for (int frame = 0; !outcome.done; ++frame)
    {
        if (frame == PATIENCE_IN_FRAMES)
            fail(step, VELDA5_SDK_TIMEOUT, "");
        nanosleep(&frame_time, NULL);
        velda5_update();
    }
    if (outcome.code != VELDA5_SUCCESS)
        fail(step, outcome.code, outcome.message);
    outcome.done = false;
}

/* Signing in and out */

static void on_state_change(velda5_session* player, uint32_t state, uint32_t code, const char* message)
{
    (void)player;
    /* A failure is told with DISCONNECTING. */
    if (state == VELDA5_SERVICE_STATE_ONLINE || state == VELDA5_SERVICE_STATE_OFFLINE || code != VELDA5_SUCCESS)
        finish(code, message);
}

static velda5_session* sign_in(const char* login)
{
    const velda5_session_config config = {.title_secret = "example-secret", .state_callback.client = on_state_change};
    velda5_session* player = velda5_client_create(&config);
    if (!player)
        fail("Creating a session", VELDA5_SDK_NO_SERVICE_ENDPOINT, "Is VELDA5_PRODUCTION_HOST set?");

    await("Signing in", velda5_client_connect_developer(player, login));
    printf("Signed in as %s, session %s.\n", velda5_client_get_velda_user_id(player),
           velda5_client_get_kernel_session_id_visual_alias(player));
    return player;
}

static void sign_out(velda5_session* player)
{
    velda5_client_disconnect(player);
    await("Signing out", VELDA5_SUCCESS);
    puts("Signed out.");
}

/* Leaderboards */

static void post_score(velda5_session* player, double score)
{
    const velda5_leaderboard_update_entry entry = {velda5_client_get_velda_user_id(player), score, "desert"};

    await("Posting a score", velda5_leaderboards_update(player, "weekly", &entry, 1, finish));
    velda5_fact("EXAMPLE/MATCH:scored %.0f on %s", score, entry.custom_data);
    printf("Posted a score of %.0f.\n", score);
}

static void on_boards(velda5_leaderboard_board* boards, uint64_t count, uint32_t code, const char* message)
{
    if (code == VELDA5_SUCCESS && (count != 1 || boards->entries_count == 0))
        finish(VELDA5_SDK_NOT_FOUND, "The score is not on the board.");
    else
        finish(code, message);

    for (uint64_t board = 0; board < count; ++board)
    {
        printf("Leaderboard \"%s\":\n", boards[board].leaderboard_id);
        for (uint64_t row = 0; row < boards[board].entries_count; ++row)
        {
            const velda5_leaderboard_entry* entry = &boards[board].entries[row];
            printf("  %2d. %-12s %8.0f  %s\n", entry->position, entry->user_id, entry->rating, entry->custom_data);
        }
    }
    velda5_leaderboards_release_leaderboard_board(&boards, count);
}

static void show_board(velda5_session* player)
{
    const velda5_leaderboard_request top_ten = {"weekly", 1, 10};

    await("Reading the board", velda5_leaderboards_get(player, &top_ten, 1, on_boards));
}

/* A match on a dedicated server. The player measures the data centres and creates a game session there; the
 * development server manager hands the server that game session, and the server admits the player. */

static char data_center_id[64];
static char game_session_id[128];

static void on_session_control(velda5_session* player, uint32_t state, uint32_t code, const char* message)
{
    (void)player;
    if (state == VELDA5_SERVICE_STATE_ONLINE)
        finish(code, message);
}

static void on_data_centers(velda5_session_control_data_center* data_centers, uint64_t count, void* context,
                            uint32_t code)
{
    (void)context;
    for (uint64_t index = 0; index < count; ++index)
        printf("Data centre \"%s\", with %llu echo endpoints.\n", data_centers[index].data_center_id,
               (unsigned long long)data_centers[index].endpoints_count);
    if (code == VELDA5_SUCCESS && count > 0)
        snprintf(data_center_id, sizeof data_center_id, "%s", data_centers[0].data_center_id);
    else if (code == VELDA5_SUCCESS)
        code = VELDA5_SDK_NOT_FOUND;
    velda5_release_session_control_data_centers_array(data_centers, count);
    finish(code, "");
}

static void on_latency(uint32_t code, const char* message, void* context, velda5_udp_echo_async_result* result)
{
    (void)context;
    for (uint64_t round = 0; round < result->rounds_count; ++round)
    {
        const velda5_udp_echo_round_result* echo = &result->rounds[round];
        if (echo->error_code == VELDA5_SUCCESS)
            printf("Round %llu to \"%s\": %u ms.\n", (unsigned long long)round + 1, result->data_center_id,
                   echo->latency_ms);
        else
            printf("Round %llu to \"%s\": %s.\n", (unsigned long long)round + 1, result->data_center_id,
                   velda5_get_error_message(echo->error_code));
    }
    velda5_release_udp_echo_async_result(result);
    finish(code, message);
}

/* The server's side. A failure of the server or of its manager fails the step that waits. */

static void on_server_state(uint32_t state, uint32_t code, const char* message)
{
    if (state == VELDA5_SERVICE_STATE_OFFLINE || code != VELDA5_SUCCESS)
        finish(code, message);
}

static void on_manager_state(uint32_t state, uint32_t code, const char* message)
{
    (void)state;
    if (code != VELDA5_SUCCESS)
        finish(code, message);
}

static void on_activated(const char* kernel_session_id, const char* server_data, uint32_t code, const char* message)
{
    if (code != VELDA5_SUCCESS)
        finish(code, message);
    else
        printf("The server is activated as session %s, for \"%s\".\n", kernel_session_id, server_data);
}

static void on_member(velda5_client_data* member)
{
    if (member->event_type == VELDA5_SESSION_MEMBER_EVENT_TYPE_ADD)
    {
        printf("The server admits %s.\n", member->user_identity);
        velda5_server_simple_client_accept(member->client_key);
    }
    velda5_release_client_data(member);
}

static void start_server(void)
{
    static const velda5_server_simple_activate_info info = {on_activated, on_member, "udp://127.0.0.1:7777",
                                                            "mode=duel"};
    const velda5_session_config config = {.title_secret = "example-secret", .state_callback.session = on_server_state};

    check("Creating the server", velda5_server_create_once(&config));
    check("Creating the server manager", velda5_vdsm_create_once("example-secret", on_manager_state));
    check("Activating the server", velda5_server_simple_activate_vdsm(&info));
}

/* The player's side again */

static void on_created(const char* id, void* context, uint32_t code)
{
    (void)context;
    snprintf(game_session_id, sizeof game_session_id, "%s", id);
    finish(code, id);
}

static void on_admission(const char* id, velda5_session_control_accept_client_result* result, uint32_t code)
{
    const int32_t status = result ? result->status : VELDA5_ACCEPT_STATUS_PENDING;

    if (code == VELDA5_SUCCESS && status == VELDA5_ACCEPT_STATUS_ACCEPTED)
        printf("Admitted to game session %s: the server is at %s, and the key has %llu bytes.\n", id,
               result->connection_info, (unsigned long long)result->key_size);
    velda5_release_session_control_accept_client_result(result);

    if (code != VELDA5_SUCCESS)
        finish(code, "");
    else if (status == VELDA5_ACCEPT_STATUS_REJECTED)
        finish(VELDA5_SDK_NOT_ALLOWED, "The server turned the player away.");
    else if (status == VELDA5_ACCEPT_STATUS_ACCEPTED)
        finish(code, "");
}

static void on_session_finished(void* context, uint32_t code)
{
    (void)context;
    finish(code, "");
}

static void play_match(velda5_session* player)
{
    const velda5_leaderboard_update_entry entry = {velda5_client_get_velda_user_id(player), 3100, "match"};

    await("Switching session control on", velda5_session_control_connect(player, on_session_control));
    await("Listing the data centres", velda5_session_control_get_available_data_centers(player, NULL, on_data_centers));
    await("Measuring the latency", velda5_udp_echo_async(data_center_id, 2000, 3, 10, NULL, on_latency));

    start_server();
    await("Creating a game session", velda5_session_control_try_to_create_session(player, data_center_id, "map=desert",
                                                                                  NULL, on_created, 1, on_admission));
    printf("Created game session %s.\n", game_session_id);
    await("Joining the game session", VELDA5_SUCCESS);

    await("Posting the match's score", velda5_server_leaderboards_update("weekly", &entry, 1, finish));
    printf("The server posted a score of %.0f.\n", entry.value);
    velda5_fact("EXAMPLE/SERVER:match over on %s", velda5_server_get_kernel_session_id_visual_alias());
    await("Finishing the game session", velda5_server_simple_finish_session(NULL, on_session_finished));
    velda5_server_disconnect();
    await("Signing the server out", VELDA5_SUCCESS);
    puts("The server has finished the match.");
}

static void print_line(const char* line)
{
    fprintf(stderr, "%s\n", line);
}

int main(int argc, char** argv)
{
    const velda5_environment environment = {"example-title", 0};
    const velda5_kova_environment kova_environment = {"example-title", VELDA5_KOVA_ENVIRONMENT_DEFAULT};
    const bool show_log = argc > 1 && strcmp(argv[1], "--log") == 0;

    check("Starting",
          velda5_init("Example", &environment, &kova_environment, "1.0", show_log ? print_line : NULL, NULL));

    velda5_session* alice = sign_in("alice");
    post_score(alice, 4200);
    show_board(alice);
    play_match(alice);
    sign_out(alice);

    velda5_term();
    return EXIT_SUCCESS;
}
