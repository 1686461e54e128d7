/* A game, with its dedicated server, through the exports, against the local backend, whose control it reaches as
 * tools/local_backend/control.h says. One scene a run, named by the argument:
 *
 *   admission  A player creates two game sessions. The server activates with the first one's ticket and admits the
 *              player; the development server manager hands it the second, from which it turns the player away.
 *              The player's polls end so. No log line holds the ticket, the server token or the key.
 *   probes     Latency probes whose echo is lost or garbled time out, one in flight is cancelled, and after a new
 *              start of the library probing works again.
 *   data       A player saves bytes, zeros among them; the server of her game session reads and changes them, and
 *              she reads the change. Her write of the version that she had read then comes too late.
 *   dumps      The player and then her server upload a crash dump of 4 MiB, and each takes a crash reporter token.
 *              After a new start of the library, both tokens upload the dump without a session. Every dump arrives
 *              byte for byte, and no log line holds a token.
 *   studio     A player signs in to the studio's services with a developer's login, and again with a Steam ticket,
 *              writes a studio event, asks for banners and consumes an entitlement that the studio has not
 *              granted her, and signs out; then the studio's custom developer string is fetched. No log line holds
 *              the string.
 *   account    A studio player asks for a registration code, which arrives with its link and image; she links her
 *              studio account on the website, and the polls that follow learn its name.
 *   facts      A fact with a long double, passed as the system's compilers pass it to the library, and a text after
 *              it arrives with both once a player has signed in. */

#define _POSIX_C_SOURCE 200809L

#include "check.h"

#include <velda5/velda5.h>

#include <stdbool.h>
#include <stdint.h>
#include <string.h>
#include <time.h>

#ifdef _WIN32
#include <winsock2.h>
typedef int socket_size;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#define closesocket close
typedef int SOCKET;
typedef size_t socket_size;
#endif

enum
{
    FRAME_MS = 10,
    PATIENCE_IN_FRAMES = 30 * 1000 / FRAME_MS,
    /* How long a probe whose echo never comes waits for it. */
    LOST_AFTER_MS = 300,
    TEXT_SIZE = 256
};

static void run_frame(int frame, const char* condition)
{
    const struct timespec frame_time = {0, FRAME_MS * 1000L * 1000L};

    if (frame == PATIENCE_IN_FRAMES)
    {
        fprintf(stderr, "%s never held\n", condition);
        abort();
    }
    nanosleep(&frame_time, NULL);
    velda5_update();
}

/* Runs frames, as a game does, until the condition holds. */
#define RUN_FRAMES_UNTIL(condition)                                                                                    \
    for (int frame_ = 0; !(condition); ++frame_)                                                                       \
    run_frame(frame_, #condition)

/* The backend's control: GETs `path` and gives the answer's body. */
static void control(const char* path, char* body)
{
    const char* address = getenv("VELDA5_BACKEND_CONTROL");
    char host[TEXT_SIZE];
    unsigned port = 0;
    char request[TEXT_SIZE * 2];
    char reply[TEXT_SIZE * 4];
    size_t received = 0;

    CHECK(address != NULL && sscanf(address, "%255[^:]:%u", host, &port) == 2);
    struct sockaddr_in peer = {.sin_family = AF_INET, .sin_port = htons((uint16_t)port)};
    peer.sin_addr.s_addr = inet_addr(host);
    const SOCKET connection = socket(AF_INET, SOCK_STREAM, 0);
    CHECK(connect(connection, (const struct sockaddr*)&peer, sizeof peer) == 0);

    const int length = snprintf(request, sizeof request,
                                "GET /control/%s HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n", path, address);
    CHECK(length > 0 && (size_t)length < sizeof request);
    CHECK(send(connection, request, (socket_size)length, 0) == length);
    for (int size; (size = (int)recv(connection, reply + received, (socket_size)(sizeof reply - 1 - received), 0)) > 0;)
        received += (size_t)size;
    closesocket(connection);
    reply[received] = '\0';

    const char* start = strstr(reply, "\r\n\r\n");
    CHECK(strncmp(reply, "HTTP/1.1 200 ", 13) == 0 && start != NULL);
    snprintf(body, TEXT_SIZE, "%s", start + 4);
}

static unsigned count_datagrams(void)
{
    char answer[TEXT_SIZE];
    unsigned count = 0;

    control("echo", answer);
    CHECK(sscanf(answer, "%u", &count) == 1);
    return count;
}

/* What no log line may hold: the secrets of the current game session. */
static char ticket[TEXT_SIZE];
static char server_token[TEXT_SIZE];
static char key_text[TEXT_SIZE];

/* The studio's custom developer string. */
static char developer_string[TEXT_SIZE];

/* The crash reporter tokens, which are credentials too. */
static char* crash_tokens[2];

static void game_log(const char* line)
{
    CHECK(strstr(line, "ASSERT FAILED!") == NULL);
    for (size_t index = 0; index < sizeof crash_tokens / sizeof *crash_tokens; ++index)
        CHECK(crash_tokens[index] == NULL || strstr(line, crash_tokens[index]) == NULL);
    CHECK(*ticket == '\0' || strstr(line, ticket) == NULL);
    CHECK(*server_token == '\0' || strstr(line, server_token) == NULL);
    CHECK(*key_text == '\0' || strstr(line, key_text) == NULL);
    CHECK(*developer_string == '\0' || strstr(line, developer_string) == NULL);
}

static void start(void)
{
    const velda5_environment environment = {"title-id", 0};
    const velda5_kova_environment kova_environment = {"kova-title-id", VELDA5_KOVA_ENVIRONMENT_DEFAULT};

    CHECK(velda5_init("Game", &environment, &kova_environment, "1.0", game_log, NULL) == VELDA5_SUCCESS);
}

/* The player */

static bool is_online;

static void on_state_change(velda5_session* player, uint32_t state, uint32_t code, const char* message)
{
    (void)player;
    CHECK(code == VELDA5_SUCCESS && *message == '\0');
    is_online = state == VELDA5_SERVICE_STATE_ONLINE;
}

static char data_center_id[TEXT_SIZE];

static void on_data_centers(velda5_session_control_data_center* data_centers, uint64_t count, void* context,
                            uint32_t code)
{
    (void)context;
    CHECK(code == VELDA5_SUCCESS && count > 0);
    snprintf(data_center_id, sizeof data_center_id, "%s", data_centers[0].data_center_id);
    velda5_release_session_control_data_centers_array(data_centers, count);
}

/* Signs a player in, with session control on, and learns the data centres, which the probes need. */
static velda5_session* sign_in(void)
{
    const velda5_session_config config = {.title_secret = "title-secret", .state_callback.client = on_state_change};
    velda5_session* player = velda5_client_create(&config);

    CHECK(player != NULL && velda5_client_connect_developer(player, "alice") == VELDA5_SUCCESS);
    RUN_FRAMES_UNTIL(is_online);
    CHECK(velda5_session_control_connect(player, NULL) == VELDA5_SUCCESS);
    RUN_FRAMES_UNTIL(velda5_session_control_get_state(player) == VELDA5_SERVICE_STATE_ONLINE);
    CHECK(velda5_session_control_get_available_data_centers(player, NULL, on_data_centers) == VELDA5_SUCCESS);
    RUN_FRAMES_UNTIL(*data_center_id != '\0');
    return player;
}

/* One game session, as its player and its server see it. */
static struct
{
    char id[TEXT_SIZE];
    bool is_activated;
    bool is_admitted;
    uint32_t verdict;
    /* The member's key, as the server is told it. */
    uint8_t key[TEXT_SIZE];
    uint64_t key_size;
    bool is_polled;
    int32_t status;
    bool has_key;
    char connection_info[TEXT_SIZE];
    bool is_finished;
} game;

static void on_created(const char* id, void* context, uint32_t code)
{
    (void)context;
    CHECK(code == VELDA5_SUCCESS && *id != '\0');
    snprintf(game.id, sizeof game.id, "%s", id);
}

static void on_poll(const char* id, velda5_session_control_accept_client_result* result, uint32_t code)
{
    CHECK(code == VELDA5_SUCCESS && strcmp(id, game.id) == 0);
    if (result->status == VELDA5_ACCEPT_STATUS_PENDING)
    {
        velda5_release_session_control_accept_client_result(result);
        return;
    }
    game.is_polled = true;
    game.status = result->status;
    game.has_key = result->key_size == game.key_size && memcmp(result->key, game.key, game.key_size) == 0;
    snprintf(game.connection_info, sizeof game.connection_info, "%s", result->connection_info);
    velda5_release_session_control_accept_client_result(result);
}

/* The server */

static void on_server_state(uint32_t state, uint32_t code, const char* message)
{
    (void)state, (void)message;
    CHECK(code == VELDA5_SUCCESS);
}

static void on_activated(const char* kernel_session_id, const char* server_data, uint32_t code, const char* message)
{
    CHECK(code == VELDA5_SUCCESS && *message == '\0');
    CHECK(*kernel_session_id != '\0' && strcmp(server_data, "map=desert") == 0);
    game.is_activated = true;
}

static void on_member(velda5_client_data* member)
{
    CHECK(member->event_type == VELDA5_SESSION_MEMBER_EVENT_TYPE_ADD &&
          strcmp(member->user_identity, "user-alice") == 0);
    CHECK(member->key_size > 0 && member->key_size <= sizeof game.key);
    memcpy(game.key, member->key, (size_t)member->key_size);
    game.key_size = member->key_size;
    snprintf(key_text, sizeof key_text, "%.*s", (int)game.key_size, (const char*)game.key);
    if (game.verdict == VELDA5_ACCEPT_STATUS_ACCEPTED)
        velda5_server_simple_client_accept(member->client_key);
    else
        velda5_server_simple_client_reject(member->client_key);
    game.is_admitted = true;
    velda5_release_client_data(member);
}

static void on_finished(void* context, uint32_t code)
{
    CHECK(context == &game && code == VELDA5_SUCCESS);
    game.is_finished = true;
}

/* What the server does once it is activated, if anything. */
static void (*while_activated)(void);

/* The player creates a game session; the server activates with its ticket, or through the manager, gives its verdict
 * on the player and finishes the game session once the player's poll has ended. */
static void play(velda5_session* player, bool through_manager, uint32_t verdict)
{
    static const velda5_server_simple_activate_info info = {on_activated, on_member, "udp://127.0.0.1:7777", ""};
    char path[TEXT_SIZE * 2];
    char answer[TEXT_SIZE];
    char auth_ip[TEXT_SIZE];
    unsigned auth_port = 0;
    unsigned auth_secured = 0;

    memset(&game, 0, sizeof game);
    game.verdict = verdict;
    if (through_manager)
        CHECK(velda5_server_simple_activate_vdsm(&info) == VELDA5_SUCCESS);
    CHECK(velda5_session_control_try_to_create_session(player, data_center_id, "map=desert", NULL, on_created, 1,
                                                       on_poll) == VELDA5_SUCCESS);
    RUN_FRAMES_UNTIL(*game.id != '\0');

    /* The ticket is also what the log is searched for. */
    snprintf(path, sizeof path, "ticket/%s", game.id);
    control(path, answer);
    CHECK(sscanf(answer, "%255s %255s %255s %u %u", ticket, server_token, auth_ip, &auth_port, &auth_secured) == 5);
    if (!through_manager)
    {
        const velda5_server_simple_ticket_info ticket_info = {ticket, server_token, auth_ip, auth_port,
                                                              (uint8_t)auth_secured};
        CHECK(velda5_server_simple_activate_ticket(&info, &ticket_info) == VELDA5_SUCCESS);
    }
    RUN_FRAMES_UNTIL(game.is_activated && game.is_admitted && game.is_polled);
    if (while_activated)
        while_activated();

    CHECK(game.status == (int32_t)verdict);
    if (verdict == VELDA5_ACCEPT_STATUS_ACCEPTED)
        CHECK(game.has_key && strcmp(game.connection_info, info.connection_info) == 0);
    else
        CHECK(*game.connection_info == '\0');
    printf("Game session %s: the player's poll ended with status %d.\n", game.id, game.status);

    CHECK(velda5_server_simple_finish_session(&game, on_finished) == VELDA5_SUCCESS);
    RUN_FRAMES_UNTIL(game.is_finished);
    velda5_server_disconnect();
    RUN_FRAMES_UNTIL(velda5_server_get_connection_state() == VELDA5_SERVICE_STATE_OFFLINE);
}

static void admission(void)
{
    const velda5_session_config config = {.title_secret = "title-secret", .state_callback.session = on_server_state};

    velda5_session* player = sign_in();
    CHECK(velda5_server_create_once(&config) == VELDA5_SUCCESS);
    CHECK(velda5_vdsm_create_once("title-secret", on_server_state) == VELDA5_SUCCESS);
    play(player, false, VELDA5_ACCEPT_STATUS_ACCEPTED);
    play(player, true, VELDA5_ACCEPT_STATUS_REJECTED);
}

/* Abstract data */

static struct
{
    bool is_done;
    uint32_t code;
    int32_t version;
    int32_t layout;
    uint8_t bytes[TEXT_SIZE];
    uint64_t size;
} data_result;

static const uint8_t SAVED[] = {'a', 0, 'b', 0, 'c', 0};
static const uint8_t CHANGED[] = {'x', 0, 'y'};

static void on_data_set(uint32_t code, void* context)
{
    CHECK(context == &data_result);
    data_result.is_done = true;
    data_result.code = code;
}

/* Keeps the one record that a read is to bring. */
static void on_data_read(uint32_t code, void* context, velda5_abstract_data_key_record* records, uint64_t count)
{
    CHECK(context == &data_result && code == VELDA5_SUCCESS && count == 1);
    CHECK(strcmp(records->key, "user-alice") == 0 && records->containers_count == 1);
    const velda5_abstract_data_container_record* container = records->containers;
    CHECK(strcmp(container->container_name, "progress") == 0 && container->size <= sizeof data_result.bytes);
    data_result.version = container->version;
    data_result.layout = container->layout;
    data_result.size = container->size;
    memcpy(data_result.bytes, container->data, (size_t)container->size);
    velda5_release_abstract_data_key_record_array(records, count);
    data_result.is_done = true;
    data_result.code = code;
}

/* Runs frames until the request that has answered `started` has ended, and gives the code of its callback. */
static uint32_t await_data(uint32_t started)
{
    CHECK(started == VELDA5_SUCCESS);
    RUN_FRAMES_UNTIL(data_result.is_done);
    data_result.is_done = false;
    return data_result.code;
}

static bool holds(int32_t version, int32_t layout, const uint8_t* bytes, uint64_t size)
{
    return data_result.version == version && data_result.layout == layout && data_result.size == size &&
           memcmp(data_result.bytes, bytes, (size_t)size) == 0;
}

static const char* const PROGRESS = "progress";

static void server_changes_data(void)
{
    const velda5_abstract_data_key_container_names wanted = {"user-alice", &PROGRESS, 1};
    const velda5_abstract_data_container_record container = {PROGRESS, 1, 2, sizeof CHANGED, CHANGED};
    const velda5_abstract_data_key_record written = {"user-alice", &container, 1};

    CHECK(await_data(velda5_server_request_data(&wanted, 1, &data_result, on_data_read)) == VELDA5_SUCCESS);
    CHECK(holds(1, 1, SAVED, sizeof SAVED));
    CHECK(await_data(velda5_server_set_data(&written, 1, &data_result, on_data_set)) == VELDA5_SUCCESS);
    puts("The server has changed the player's data.");
}

static void data(void)
{
    const velda5_session_config config = {.title_secret = "title-secret", .state_callback.session = on_server_state};
    const velda5_abstract_data_record saved = {0, 1, sizeof SAVED, SAVED};
    const velda5_abstract_data_record stale = {1, 1, sizeof SAVED, SAVED};

    velda5_session* player = sign_in();
    CHECK(velda5_server_create_once(&config) == VELDA5_SUCCESS);
    CHECK(await_data(velda5_set_own_data(player, PROGRESS, &saved, &data_result, on_data_set)) == VELDA5_SUCCESS);
    while_activated = server_changes_data;
    play(player, false, VELDA5_ACCEPT_STATUS_ACCEPTED);

    CHECK(await_data(velda5_request_own_data(player, PROGRESS, &data_result, on_data_read)) == VELDA5_SUCCESS);
    CHECK(holds(2, 2, CHANGED, sizeof CHANGED));
    CHECK(await_data(velda5_set_own_data(player, PROGRESS, &stale, &data_result, on_data_set)) ==
          VELDA5_USER_VERSION_MISMATCH);
    CHECK(await_data(velda5_request_own_data_array(player, &PROGRESS, 1, &data_result, on_data_read)) ==
          VELDA5_SUCCESS);
    CHECK(holds(2, 2, CHANGED, sizeof CHANGED));
    puts("The player reads the server's change, and her stale write has changed nothing.");
}

/* Crash dumps */

enum
{
    /* Larger than one buffer of the transfer. Under Wine a transfer takes a second or so for each MiB. */
    DUMP_SIZE = 4 * 1024 * 1024
};

static uint8_t* dump_bytes;

/* Ends a request as await_data() expects. */
static void on_uploaded(uint32_t code, const char* message)
{
    CHECK(code != VELDA5_SUCCESS || *message == '\0');
    data_result.is_done = true;
    data_result.code = code;
}

static velda5_diagnostics_crash_dump make_dump(void)
{
    static const velda5_diagnostics_property properties[] = {{"build", "nightly"}};
    const velda5_diagnostics_crash_dump dump = {dump_bytes, DUMP_SIZE, "hash", properties, 1};
    return dump;
}

/* A copy of the token that the first session able to give one gives, which the library frees. */
static char* take_crash_token(void)
{
    char* token = NULL;
    CHECK(velda5_diagnostics_get_crash_reporter_user_token(&token) == VELDA5_SUCCESS && token != NULL);
    char* copy = malloc(strlen(token) + 1);
    CHECK(copy != NULL);
    strcpy(copy, token);
    velda5_diagnostics_release_crash_reporter_user_token(&token);
    CHECK(token == NULL);
    return copy;
}

/* The server's session was made first: once it is online, it serves. */
static void server_uploads_dump(void)
{
    const velda5_diagnostics_crash_dump dump = make_dump();

    CHECK(await_data(velda5_diagnostics_crash_dump_upload(&dump, on_uploaded)) == VELDA5_SUCCESS);
    crash_tokens[1] = take_crash_token();
    puts("The server has uploaded a crash dump.");
}

static void dumps(void)
{
    const velda5_session_config config = {.title_secret = "title-secret", .state_callback.session = on_server_state};
    char expected[TEXT_SIZE] = "";
    char answer[TEXT_SIZE];
    uint64_t hash = 14695981039346656037u;

    dump_bytes = malloc(DUMP_SIZE);
    CHECK(dump_bytes != NULL);
    for (uint32_t index = 0; index < DUMP_SIZE; ++index)
    {
        dump_bytes[index] = (uint8_t)((index * 2654435761u) >> 24);
        hash = (hash ^ dump_bytes[index]) * 1099511628211u;
    }
    CHECK(velda5_server_create_once(&config) == VELDA5_SUCCESS);
    velda5_session* player = sign_in();

    /* The server is not online yet, so the player's session serves. */
    const velda5_diagnostics_crash_dump dump = make_dump();
    CHECK(await_data(velda5_diagnostics_crash_dump_upload(&dump, on_uploaded)) == VELDA5_SUCCESS);
    crash_tokens[0] = take_crash_token();
    puts("The player has uploaded a crash dump.");
    while_activated = server_uploads_dump;
    play(player, false, VELDA5_ACCEPT_STATUS_ACCEPTED);

    velda5_term();
    start();
    CHECK(velda5_diagnostics_crash_dump_upload(&dump, on_uploaded) == VELDA5_SDK_NOT_FOUND);
    for (size_t index = 0; index < 2; ++index)
    {
        CHECK(await_data(velda5_diagnostics_crash_dump_upload_user_token(crash_tokens[index], &dump, on_uploaded)) ==
              VELDA5_SUCCESS);
    }
    puts("Both tokens have uploaded the dump after a new start, without a session.");

    for (size_t index = 0; index < 4; ++index)
    {
        const size_t length = strlen(expected);
        snprintf(expected + length, sizeof expected - length, "%s %u %016llx\n", index % 2 ? "server" : "user",
                 (unsigned)DUMP_SIZE, (unsigned long long)hash);
    }
    control("dumps", answer);
    CHECK(strcmp(answer, expected) == 0);
    puts("Every dump has arrived byte for byte.");
    free(dump_bytes);
    for (size_t index = 0; index < 2; ++index)
    {
        free(crash_tokens[index]);
        crash_tokens[index] = NULL;
    }
}

/* The probes */

static struct
{
    bool is_done;
    uint32_t code;
    uint64_t rounds;
    uint32_t round_code;
} probe;

static void on_probed(uint32_t code, const char* message, void* context, velda5_udp_echo_async_result* result)
{
    (void)message;
    CHECK(context == &probe && strcmp(result->data_center_id, code == VELDA5_SUCCESS ? data_center_id : "") == 0);
    probe.is_done = true;
    probe.code = code;
    probe.rounds = result->rounds_count;
    probe.round_code = result->rounds_count > 0 ? result->rounds[0].error_code : VELDA5_SUCCESS;
    velda5_release_udp_echo_async_result(result);
}

static void start_probe(uint32_t timeout_ms, uint32_t count, uint32_t interval_ms)
{
    memset(&probe, 0, sizeof probe);
    CHECK(velda5_udp_echo_async(data_center_id, timeout_ms, count, interval_ms, &probe, on_probed) == VELDA5_SUCCESS);
}

/* A probe of one round, whose echo the control has planned ("drop" or "garble", or NULL to leave it), sends one
 * datagram and ends with the round's code. */
static void expect_round(const char* plan, uint32_t round_code)
{
    char path[TEXT_SIZE];
    char answer[TEXT_SIZE];
    const unsigned sent = count_datagrams();

    if (plan)
    {
        snprintf(path, sizeof path, "echo/%s", plan);
        control(path, answer);
    }
    start_probe(LOST_AFTER_MS, 1, 0);
    RUN_FRAMES_UNTIL(probe.is_done);
    CHECK(probe.code == VELDA5_SUCCESS && probe.rounds == 1 && probe.round_code == round_code);
    /* A datagram that goes unanswered may be counted after the round has ended. */
    RUN_FRAMES_UNTIL(count_datagrams() > sent);
    CHECK(count_datagrams() == sent + 1);
    printf("A probe whose echo is %s ends its round with %u.\n", plan ? plan : "as sent", round_code);
}

static void probes(void)
{
    char answer[TEXT_SIZE];

    sign_in();
    expect_round(NULL, VELDA5_SUCCESS);
    expect_round("drop", VELDA5_SDK_TIMEOUT);
    expect_round("garble", VELDA5_SDK_TIMEOUT);

    /* Its round is out, and waits a minute for an echo that never comes. */
    const unsigned sent = count_datagrams();
    control("echo/drop", answer);
    start_probe(60 * 1000, 1, 0);
    RUN_FRAMES_UNTIL(count_datagrams() > sent);
    velda5_udp_echo_cancel_all();
    RUN_FRAMES_UNTIL(probe.is_done);
    CHECK(probe.code == VELDA5_SDK_CANCELLED && probe.rounds == 0);
    puts("A probe in flight is cancelled.");

    velda5_term();
    start();
    expect_round(NULL, VELDA5_SUCCESS);
}

/* The studio */

static uint32_t studio_state;

static void on_studio_state(uint32_t state, uint32_t code, const char* message)
{
    CHECK(code == VELDA5_SUCCESS && (*message == '\0' || strcmp(message, "Disconnect called") == 0));
    studio_state = state;
}

static void on_developer_string(const char* text)
{
    CHECK(*text != '\0');
    snprintf(developer_string, sizeof developer_string, "%s", text);
}

/* What the studio's banners and entitlements callbacks were told; UINT32_MAX before they ran. */
static uint32_t banners_code = UINT32_MAX;
static uint32_t entitlements_code = UINT32_MAX;

static void on_banners(const velda5_kova_banners* banners)
{
    CHECK(banners->banner_count == 0 && banners->system_mode == VELDA5_KOVA_BANNER_SYSTEM_MODE_NORMAL);
    banners_code = banners->error_code;
}

static void on_entitlements(const velda5_kova_entitlements* entitlements)
{
    CHECK(entitlements->entitlement_count == 0);
    entitlements_code = entitlements->error_code;
}

static void studio(void)
{
    const uint8_t steam_ticket[] = {1, 2, 3};

    CHECK(velda5_kova_connect_developer("kim") == VELDA5_SDK_NOT_INITIALIZED);
    CHECK(velda5_kova_create_once("studio-secret", on_studio_state) == VELDA5_SUCCESS);
    CHECK(velda5_kova_create_once("studio-secret", NULL) == VELDA5_SDK_BUSY);

    CHECK(velda5_kova_connect_developer("kim") == VELDA5_SUCCESS && studio_state == VELDA5_SERVICE_STATE_CONNECTING);
    RUN_FRAMES_UNTIL(studio_state == VELDA5_SERVICE_STATE_ONLINE);
    CHECK(strcmp(velda5_kova_get_velda_user_id(), "user-kim") == 0);
    CHECK(strlen(velda5_kova_get_kernel_session_id_visual_alias()) == 5);
    CHECK(velda5_kova_telemetry_event("scene_played", 1, "{\"scene\":\"studio\"}"));
    CHECK(!velda5_kova_banner_get_banners_from_cache(on_banners));
    CHECK(velda5_kova_banner_get_banners(NULL, 0, "main-menu", on_banners) == VELDA5_SUCCESS);
    RUN_FRAMES_UNTIL(banners_code != UINT32_MAX);
    CHECK(banners_code == VELDA5_SUCCESS && velda5_kova_banner_get_banners_from_cache(NULL));
    CHECK(velda5_kova_entitlement_consume("sword", on_entitlements) == VELDA5_SUCCESS);
    RUN_FRAMES_UNTIL(entitlements_code != UINT32_MAX);
    CHECK(entitlements_code == VELDA5_ENTITLEMENT_NOT_FOUND);
    velda5_kova_disconnect();
    RUN_FRAMES_UNTIL(studio_state == VELDA5_SERVICE_STATE_OFFLINE);
    CHECK(*velda5_kova_get_velda_user_id() == '\0');

    CHECK(velda5_kova_connect_steam(steam_ticket, sizeof steam_ticket) == VELDA5_SUCCESS);
    RUN_FRAMES_UNTIL(studio_state == VELDA5_SERVICE_STATE_ONLINE);
    CHECK(strncmp(velda5_kova_get_velda_user_id(), "user-", 5) == 0);
    velda5_kova_disconnect();
    RUN_FRAMES_UNTIL(studio_state == VELDA5_SERVICE_STATE_OFFLINE);
    puts("A player signs in to the studio twice, and out.");

    CHECK(velda5_kova_xbox_xstore_custom_dev_string_create_once("studio-secret", NULL) == VELDA5_SUCCESS);
    CHECK(velda5_kova_xbox_xstore_custom_dev_string_request("xsts", on_developer_string) == VELDA5_SUCCESS);
    RUN_FRAMES_UNTIL(*developer_string != '\0');
    RUN_FRAMES_UNTIL(velda5_kova_xbox_xstore_custom_dev_string_get_connection_state() == VELDA5_SERVICE_STATE_OFFLINE);
    puts("The studio's developer string arrives.");
}

/* The account link */

static uint32_t link_state;
static int links;

static void on_link_state(uint32_t state)
{
    link_state = state;
}

static void on_link(void)
{
    ++links;
}

static void account(void)
{
    static const uint8_t png_signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

    CHECK(velda5_kova_create_once("studio-secret", on_studio_state) == VELDA5_SUCCESS);
    CHECK(velda5_kova_connect_developer("lea") == VELDA5_SUCCESS);
    RUN_FRAMES_UNTIL(studio_state == VELDA5_SERVICE_STATE_ONLINE);
    velda5_kova_account_connect(on_link_state);
    CHECK(velda5_kova_account_get_link(on_link) == VELDA5_SUCCESS);
    CHECK(link_state == VELDA5_KOVA_ACCOUNT_LINK_STATE_REQUESTING);
    RUN_FRAMES_UNTIL(links == 1);

    velda5_kova_account_status status = velda5_kova_account_get_status();
    CHECK(status.link_state == VELDA5_KOVA_ACCOUNT_LINK_STATE_POLLING && *status.registration_link != '\0');
    CHECK(status.qr_code_png_size > sizeof png_signature &&
          memcmp(status.qr_code_png, png_signature, sizeof png_signature) == 0);
    CHECK(status.remaining_seconds > 0 && *status.username == '\0');

    char body[TEXT_SIZE];
    control("account/link/user-lea/Lea", body);
    RUN_FRAMES_UNTIL(link_state == VELDA5_KOVA_ACCOUNT_LINK_STATE_LINKED);
    status = velda5_kova_account_get_status();
    CHECK(strcmp(status.username, "Lea") == 0);
    velda5_kova_disconnect();
    RUN_FRAMES_UNTIL(studio_state == VELDA5_SERVICE_STATE_OFFLINE);
    CHECK(link_state == VELDA5_KOVA_ACCOUNT_LINK_STATE_NONE && *velda5_kova_account_get_status().username == '\0');
    puts("A studio player links her account with a code.");
}

/* Facts */

/* What a game passes for %Lf. On Windows a long double of Microsoft's compiler, which is a double; a game built with
 * MinGW passes a double too. */
#ifdef _WIN32
typedef double passed_long_double;
#else
typedef long double passed_long_double;
#endif

static bool has_facts(const char* prefix, char* texts)
{
    char path[TEXT_SIZE];

    snprintf(path, sizeof path, "facts/%s", prefix);
    control(path, texts);
    return *texts != '\0';
}

static void facts(void)
{
    const velda5_session_config config = {.title_secret = "title-secret", .state_callback.client = on_state_change};
    char texts[TEXT_SIZE];

    CHECK(velda5_fact("GAME/X:%Lf then %s", (passed_long_double)1.5, "text"));
    velda5_session* player = velda5_client_create(&config);
    CHECK(player != NULL && velda5_client_connect_developer(player, "alice") == VELDA5_SUCCESS);
    RUN_FRAMES_UNTIL(has_facts("GAME/X", texts));
    CHECK(strcmp(texts, "GAME/X:1.500000 then text\n") == 0);
    puts("A fact with a long double has arrived whole.");
}

int main(int argc, char** argv)
{
#ifdef _WIN32
    WSADATA sockets;
    CHECK(WSAStartup(MAKEWORD(2, 2), &sockets) == 0);
#endif
    CHECK(argc == 2);
    start();
    if (strcmp(argv[1], "admission") == 0)
        admission();
    else if (strcmp(argv[1], "probes") == 0)
        probes();
    else if (strcmp(argv[1], "data") == 0)
        data();
    else if (strcmp(argv[1], "dumps") == 0)
        dumps();
    else if (strcmp(argv[1], "studio") == 0)
        studio();
    else if (strcmp(argv[1], "account") == 0)
        account();
    else if (strcmp(argv[1], "facts") == 0)
        facts();
    else
        CHECK(!"the scene is admission, probes, data, dumps, studio, account or facts");
    velda5_term();
    return EXIT_SUCCESS;
}
