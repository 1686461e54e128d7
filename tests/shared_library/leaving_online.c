/* A game that leaves while it is signed in and has requests and a latency probe in flight, without velda5_term(): it
 * unloads the library, or exits, or exits from inside a callback. It runs under the local backend.
 *
 * The facts arrive unless the library tells that it has been abandoned, which it may on Windows: when the system
 * keeps one of its threads from stopping at the unload, or has ended the HTTP thread in the middle of a turn at the
 * exit. Either way the game goes on, and then ends. It tells each upload that follows a flush, and each abandoned
 * library with the reason, on the standard error stream, for a system where nothing of the program runs after the
 * library has ended. */

#include "check.h"
#include "loader.h"

#include <velda5/velda5.h>

#include <string.h>
#include <time.h>

#ifdef __linux__
#include <dirent.h>
#include <pthread.h>

static void* do_nothing(void* argument)
{
    return argument;
}

/* The threads of the process; the library's own, the latency probe's worker among them, end with it. A sanitizer
 * starts one of its own with the first thread of the program, which the first count must see. */
static int count_threads(void)
{
    static bool has_had_a_thread;
    pthread_t thread;

    if (!has_had_a_thread)
    {
        CHECK(pthread_create(&thread, NULL, do_nothing, NULL) == 0 && pthread_join(thread, NULL) == 0);
        has_had_a_thread = true;
    }
    DIR* tasks = opendir("/proc/self/task");
    int count = 0;

    CHECK(tasks != NULL);
    for (const struct dirent* entry; (entry = readdir(tasks)) != NULL;)
        count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}
#else
static int count_threads(void)
{
    return 0;
}
#endif

static __typeof__(velda5_init)* velda5_init_;
static __typeof__(velda5_update)* velda5_update_;
static __typeof__(velda5_client_create)* velda5_client_create_;
static __typeof__(velda5_client_connect_developer)* velda5_client_connect_developer_;
static __typeof__(velda5_leaderboards_update)* velda5_leaderboards_update_;
static __typeof__(velda5_session_control_connect)* velda5_session_control_connect_;
static __typeof__(velda5_session_control_get_available_data_centers)*
    velda5_session_control_get_available_data_centers_;
static __typeof__(velda5_release_session_control_data_centers_array)*
    velda5_release_session_control_data_centers_array_;
static __typeof__(velda5_udp_echo_async)* velda5_udp_echo_async_;

static bool exit_from_callback;
static bool online;
static bool probing;
static bool flushing;
static int uploads_since_the_flush;
static bool abandoned;

static void game_log(const char* line)
{
    CHECK(strstr(line, "ASSERT FAILED!") == NULL && strstr(line, "Failed with internal error") == NULL);
    flushing |= strstr(line, "DLL detach event") != NULL;
    if (flushing && strcmp(line, "Velda/Api/Facts/WriteBinaryPackUserResponse:") == 0)
    {
        ++uploads_since_the_flush;
        fputs("uploaded after the flush\n", stderr);
    }
    if (strstr(line, "QUILL/CORE,ERROR,ERRORTAG=abandoned:") == line)
    {
        abandoned = true;
        fprintf(stderr, "%s\n", strstr(line, "abandoned:"));
    }
}

static void on_posted(uint32_t code, const char* message)
{
    CHECK(!flushing && code == VELDA5_SUCCESS && *message == '\0');
}

static void on_probed(uint32_t code, const char* message, void* context, velda5_udp_echo_async_result* result)
{
    (void)code, (void)message, (void)context, (void)result;
    CHECK(!"a probe of many rounds, which the end of the library drops, has called back");
}

static void on_data_centers(velda5_session_control_data_center* data_centers, uint64_t count, void* context,
                            uint32_t code)
{
    (void)context;
    CHECK(code == VELDA5_SUCCESS && count > 0);
    /* Rounds that take the probe's thread far past the end of the library, unless that end stops it. */
    CHECK(velda5_udp_echo_async_(data_centers[0].data_center_id, 0, 10000, 100, NULL, on_probed) == VELDA5_SUCCESS);
    velda5_release_session_control_data_centers_array_(data_centers, count);
    probing = true;
}

static void on_session_control_state(velda5_session* player, uint32_t state, uint32_t code, const char* message)
{
    CHECK(code == VELDA5_SUCCESS && *message == '\0');
    if (state == VELDA5_SERVICE_STATE_ONLINE)
        CHECK(velda5_session_control_get_available_data_centers_(player, NULL, on_data_centers) == VELDA5_SUCCESS);
}

static void on_state_change(velda5_session* player, uint32_t state, uint32_t code, const char* message)
{
    const velda5_leaderboard_update_entry entry = {"", 1, ""};

    CHECK(code == VELDA5_SUCCESS && *message == '\0');
    if (state != VELDA5_SERVICE_STATE_ONLINE)
        return;
    for (int index = 0; index < 5; ++index)
        CHECK(velda5_leaderboards_update_(player, "weekly", &entry, 1, on_posted) == VELDA5_SUCCESS);
    if (exit_from_callback)
        exit(EXIT_SUCCESS);
    CHECK(velda5_session_control_connect_(player, on_session_control_state) == VELDA5_SUCCESS);
    online = true;
}

static void* play(const char* path)
{
    const velda5_environment environment = {"title-id", 0};
    const velda5_kova_environment kova_environment = {"kova-title-id", 0};
    const velda5_session_config config = {.state_callback.client = on_state_change};
    void* library = load_library(path);

    LOAD(velda5_init);
    LOAD(velda5_update);
    LOAD(velda5_client_create);
    LOAD(velda5_client_connect_developer);
    LOAD(velda5_leaderboards_update);
    LOAD(velda5_session_control_connect);
    LOAD(velda5_session_control_get_available_data_centers);
    LOAD(velda5_release_session_control_data_centers_array);
    LOAD(velda5_udp_echo_async);

    online = probing = flushing = abandoned = false;
    uploads_since_the_flush = 0;
    CHECK(velda5_init_("Game", &environment, &kova_environment, "1.0", game_log, NULL) == VELDA5_SUCCESS);
    CHECK(velda5_client_connect_developer_(velda5_client_create_(&config), "alice") == VELDA5_SUCCESS);
    for (; !online || !probing; yield_thread())
        velda5_update_();
    /* The probe's thread starts in a frame. */
    for (int frame = 0; frame < 3; ++frame)
        velda5_update_();
    return library;
}

static void check_flushed(void)
{
    CHECK(uploads_since_the_flush > 0 || abandoned);
}

/* Long enough for a thread that the library has left running to come back. */
static void go_on_alone(void)
{
    for (const clock_t start = clock(); clock() - start < CLOCKS_PER_SEC;)
        yield_thread();
}

int main(int argc, char** argv)
{
    const velda5_environment environment = {"title-id", 0};
    const velda5_kova_environment kova_environment = {"kova-title-id", 0};

    CHECK(argc == 3);
    check_after_library(check_flushed);

    const int threads = count_threads();
    unload_library(play(argv[1]));
    check_flushed();
    /* An abandoned library stays, with a thread of its own that ends once it can. */
    CHECK(is_loaded(argv[1]) == abandoned);
    go_on_alone();
    CHECK(abandoned || count_threads() == threads);
    fputs("unloaded\n", stderr);
    if (abandoned)
    {
        void* library = load_library(argv[1]);

        LOAD(velda5_init);
        CHECK(velda5_init_("Game", &environment, &kova_environment, "1.0", game_log, NULL) == VELDA5_SDK_INVALID_STATE);
        fputs("no exit: abandoned at the unload\n", stderr);
        return EXIT_SUCCESS;
    }

    exit_from_callback = strcmp(argv[2], "FromACallback") == 0;
    play(argv[1]);
    return EXIT_SUCCESS;
}
