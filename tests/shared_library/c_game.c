/* A game in C99: it starts the library on its own allocator, writes from several threads, ends it, and does it all
 * again. */

#define _POSIX_C_SOURCE 200809L

#include "check.h"

#include <velda5/velda5.h>

#include <malloc.h>
#include <pthread.h>
#include <string.h>

/* Runs the library through whole lives in one process. Each round starts it with the counting
   allocator and log hooks below, lets the writers send facts and events while the main thread
   updates, then ends it. The counters outlive a round: the block count must be back at zero after
   each, while the log counts add up over both. */
enum
{
    ROUNDS = 2,
    WRITERS = 2,
    WRITES_EACH = 1000
};

static pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
static int live_blocks;
static int version_lines;
static int assertion_lines;

/* Gives the sum taken under the lock, so an amount of 0 serves as a locked read. */
static int add(int* counter, int amount)
{
    int sum;
    pthread_mutex_lock(&mutex);
    sum = *counter += amount;
    pthread_mutex_unlock(&mutex);
    return sum;
}

static void* game_realloc(void* block, size_t size, size_t alignment)
{
    CHECK(alignment == 8);
    /* Only a null block adds to the count: resizing one leaves the number of live blocks as it
       was. */
    add(&live_blocks, block ? 0 : 1);
    return realloc(block, size);
}

static void* game_alloc(size_t size, size_t alignment)
{
    return game_realloc(NULL, size, alignment);
}

static void game_free(void* block)
{
    add(&live_blocks, -1);
    free(block);
}

static size_t game_msize(void* block, size_t alignment)
{
    (void)alignment;
    return malloc_usable_size(block);
}

static void game_log(const char* line)
{
    /* Both texts must be in the same line; the && yields 1 or 0, which is the amount added. */
    add(&version_lines, strstr(line, "velda5 cpp version") && strstr(line, "light-5.9.0.155-default"));
    add(&assertion_lines, strstr(line, "ASSERT FAILED!") != NULL);
}

static bool game_fact(const char* format, ...)
{
    bool stored;
    va_list arguments;
    va_start(arguments, format);
    stored = velda5_fact_v(format, arguments);
    va_end(arguments);
    return stored;
}

static void* write_all(void* running)
{
    for (int index = 0; index < WRITES_EACH; ++index)
    {
        CHECK(velda5_fact("GAME/MATCH:frame %d took %f ms on %s", index, 16.6, "desert"));
        CHECK(game_fact("GAME/MATCH:frame %d", index));
        CHECK(velda5_telemetry_typed_event("frame", 1, "{}"));
    }
    /* Comes last, so that the count reaches 0 only when both writers have made all their calls. */
    add(running, -1);
    return NULL;
}

static void play(void)
{
    const velda5_environment environment = {"title-id", 0};
    const velda5_kova_environment kova_environment = {"kova-title-id", VELDA5_KOVA_ENVIRONMENT_DEFAULT};
    const velda5_memory_hooks hooks = {game_alloc, game_realloc, game_free, game_msize, 1};
    velda5_memory_status status;
    pthread_t writers[WRITERS];
    int running = WRITERS;

    CHECK(velda5_init("Game", &environment, &kova_environment, "1.0", game_log, &hooks) == VELDA5_SUCCESS);

    for (int index = 0; index < WRITERS; ++index)
        CHECK(pthread_create(&writers[index], NULL, write_all, &running) == 0);
    while (add(&running, 0) > 0)
        velda5_update();
    /* The writers hold a pointer to `running` on this stack, so they must end before the function
       returns. */
    for (int index = 0; index < WRITERS; ++index)
        pthread_join(writers[index], NULL);

    velda5_retreive_memory_status(&status);
    /* Without the second condition, hooks that were never called would pass as 0 == 0. */
    CHECK(status.allocations == live_blocks && live_blocks > 0);

    velda5_term();
    CHECK(live_blocks == 0);
}

int main(void)
{
    velda5_enable_verbose_logging();
    velda5_scarlett_disable_xcurl_init();
    for (int round = 0; round < ROUNDS; ++round)
        play();

    /* One matching line for each start: 2 after two rounds. */
    CHECK(version_lines == ROUNDS);
    CHECK(assertion_lines == 0);
    CHECK(strcmp(velda5_get_error_message(VELDA5_SDK_TIMEOUT), "Timeout.") == 0);
    return EXIT_SUCCESS;
}
