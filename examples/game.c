/* A very small game: it signs a player in, posts a score, prints the leaderboard and signs out.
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
    sign_out(alice);

    velda5_term();
    return EXIT_SUCCESS;
}
