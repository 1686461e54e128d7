/* A game that unloads the library while TLS handshakes are in flight, goes on with its own work for a while, and loads
 * it again, for a few cycles. It runs under the local backend, on Windows, where the system may hold the HTTP thread
 * inside its certificate check for as long as the unload runs. The library then stays loaded and abandoned, and every
 * later velda5_init() fails with VELDA5_SDK_INVALID_STATE.
 *
 * It tells each unload that left the library abandoned on the standard error stream, and each export that then answers
 * otherwise than before the first start. Its arguments are the library and a number that makes its players' names its
 * own. */

#include "answers.h"
#include "check.h"
#include "loader.h"

#include <velda5/velda5.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

enum
{
    CYCLES = 3,
    /* All on new connections: the sign-in leaves one. */
    REQUESTS = 20,
    /* How long the game goes on alone after each unload, in which a thread left running would come back. */
    GAME_ALONE_MS = 1200,
    /* The library waits up to 5 s for each of its threads. */
    STALLED_UNLOAD_MS = 4500,
};

static __typeof__(velda5_init)* velda5_init_;
static __typeof__(velda5_update)* velda5_update_;
static __typeof__(velda5_term)* velda5_term_;
static __typeof__(velda5_is_initialized)* velda5_is_initialized_;
static __typeof__(velda5_is_executing_requests)* velda5_is_executing_requests_;
static __typeof__(velda5_disconnect_everything)* velda5_disconnect_everything_;
static __typeof__(velda5_client_create)* velda5_client_create_;
static __typeof__(velda5_client_connect_developer)* velda5_client_connect_developer_;
static __typeof__(velda5_leaderboards_update)* velda5_leaderboards_update_;
static __typeof__(velda5_fact)* velda5_fact_;
static __typeof__(velda5_matchmake_session_get_status)* velda5_matchmake_session_get_status_;
static __typeof__(velda5_release_matchmake_session_status)* velda5_release_matchmake_session_status_;

static volatile LONG game_work;
static volatile LONG abandoned;
/* Once an unload has abandoned the library, nothing of it may reach the game's log. */
static volatile LONG log_let_go;
static bool online;

static DWORD WINAPI do_game_work(void* unused)
{
    for (;;)
    {
        free(malloc(64));
        InterlockedIncrement(&game_work);
        Sleep(1);
    }
    return unused != NULL;
}

static void game_log(const char* line)
{
    CHECK(strstr(line, "ASSERT FAILED!") == NULL && !log_let_go);
    if (strstr(line, "QUILL/CORE,ERROR,ERRORTAG=abandoned:") == line)
        InterlockedExchange(&abandoned, 1);
}

static void on_posted(uint32_t code, const char* message)
{
    (void)code, (void)message;
}

static void on_state_change(velda5_session* player, uint32_t state, uint32_t code, const char* message)
{
    CHECK(code == VELDA5_SUCCESS && *message == '\0');
    (void)player;
    online |= state == VELDA5_SERVICE_STATE_ONLINE;
}

/* Goes on with the game alone for a while, and checks that its own thread does too. */
static void play_alone(void)
{
    const ULONGLONG start = GetTickCount64();
    LONG before = game_work;

    while (GetTickCount64() - start < GAME_ALONE_MS)
    {
        Sleep(100);
        const LONG now = game_work;
        CHECK(now != before);
        before = now;
    }
}

static void* load(const char* path)
{
    void* library = load_library(path);

    LOAD(velda5_init);
    LOAD(velda5_update);
    LOAD(velda5_term);
    LOAD(velda5_is_initialized);
    LOAD(velda5_is_executing_requests);
    LOAD(velda5_disconnect_everything);
    LOAD(velda5_client_create);
    LOAD(velda5_client_connect_developer);
    LOAD(velda5_leaderboards_update);
    LOAD(velda5_fact);
    LOAD(velda5_matchmake_session_get_status);
    LOAD(velda5_release_matchmake_session_status);
    return library;
}

/* Signs in and leaves the library with handshakes in flight. */
static void play(const char* name)
{
    const velda5_session_config config = {.state_callback.client = on_state_change};
    const velda5_leaderboard_update_entry entry = {"", 1, ""};
    velda5_session* player = velda5_client_create_(&config);

    online = false;
    CHECK(velda5_client_connect_developer_(player, name) == VELDA5_SUCCESS);
    while (!online)
    {
        velda5_update_();
        Sleep(1);
    }
    for (int index = 0; index < REQUESTS; ++index)
        CHECK(velda5_leaderboards_update_(player, "weekly", &entry, 1, on_posted) == VELDA5_SUCCESS);
    velda5_update_();
    /* Somewhere in the connections' handshakes. */
    Sleep((DWORD)(rand() % 150));
}

/* What an abandoned library answers: nothing works, and nothing fails. Every export answers as before the start, but
 * with VELDA5_SDK_INVALID_STATE for a code. */
static void check_abandoned(void* library)
{
    const velda5_session_config config = {.state_callback.client = on_state_change};

    check_answers_once_abandoned(library);

    CHECK(!velda5_is_initialized_());
    velda5_update_();
    CHECK(velda5_client_create_(&config) == NULL);
    CHECK(!velda5_is_executing_requests_());
    CHECK(velda5_disconnect_everything_() == VELDA5_SDK_INVALID_STATE);
    CHECK(!velda5_fact_("game fact %d", 1));
    /* A release still nulls the game's pointer. */
    velda5_matchmake_session_status* status = velda5_matchmake_session_get_status_(NULL);
    CHECK(status != NULL);
    velda5_release_matchmake_session_status_(&status);
    CHECK(status == NULL);
    velda5_term_();
    CHECK(!velda5_is_initialized_());
}

int main(int argc, char** argv)
{
    const velda5_environment environment = {"title-id", 0};
    const velda5_kova_environment kova_environment = {"kova-title-id", 0};
    char name[64];

    CHECK(argc == 3);
    srand((unsigned)GetCurrentProcessId());
    CHECK(CreateThread(NULL, 0, do_game_work, NULL, 0, NULL) != NULL);

    bool was_abandoned = false;
    for (int cycle = 0; cycle < CYCLES; ++cycle)
    {
        void* library = load(argv[1]);
        if (cycle == 0)
            note_answers_before_the_start(library);
        const uint32_t started = velda5_init_("Game", &environment, &kova_environment, "1.0", game_log, NULL);

        CHECK(started == (was_abandoned ? VELDA5_SDK_INVALID_STATE : VELDA5_SUCCESS));
        if (started == VELDA5_SUCCESS)
        {
            snprintf(name, sizeof name, "player-%s-%d", argv[2], cycle);
            play(name);
        }
        else
            check_abandoned(library);

        const ULONGLONG start = GetTickCount64();
        unload_library(library);
        const ULONGLONG unload_ms = GetTickCount64() - start;
        if (unload_ms >= STALLED_UNLOAD_MS)
            fprintf(stderr, "a stalled unload of %llu ms\n", unload_ms);
        if (abandoned && !was_abandoned)
            fputs("abandoned\n", stderr);
        was_abandoned = abandoned;
        log_let_go = abandoned;
        /* An abandoned library stays in place: a thread of its own may still run its code. */
        CHECK(is_loaded(argv[1]) == was_abandoned);
        play_alone();
    }
    return EXIT_SUCCESS;
}
