/* A game that never calls velda5_term(): it unloads the library, loads it again, and exits with it running. */

#include "check.h"
#include "loader.h"

#include <velda5/velda5.h>

#include <string.h>

typedef uint32_t (*init_function)(const char*, const velda5_environment*, const velda5_kova_environment*, const char*,
                                  velda5_log_callback, const velda5_memory_hooks*);

/* The counts belong to the program, not to the library, so they carry over from the first run of
   the library to the second. */
static int flushes;
static int ends;

static void game_log(const char* line)
{
    flushes += strcmp(line, "QUILL/CORE,EMERGENCY,ERRORTAG=ForceFinishSendFacts: reason (DLL detach event)") == 0;
    ends += strcmp(line, "QUILL/ADF:ADF_STREAM_TERM") == 0;
    /* Each end needs a flush before it: a second end while flushes is still 1 fails here. */
    CHECK(ends <= flushes);
}

static void* start(void* library)
{
    const velda5_environment environment = {"title-id", 0};
    const velda5_kova_environment kova_environment = {"kova-title-id", 0};
    const void* symbol = find_function(library, "velda5_init");
    init_function init;

    /* ISO C defines no conversion from an object pointer to a function pointer, so the bytes are
       copied. */
    memcpy(&init, &symbol, sizeof init);
    CHECK(init("Game", &environment, &kova_environment, "1.0", game_log, NULL) == VELDA5_SUCCESS);
    return library;
}

static void check_exit(void)
{
    CHECK(flushes == 2 && ends == 2);
}

int main(int argc, char** argv)
{
    CHECK(argc == 2);
    /* Registered before the first load, because exit handlers run in reverse order. */
    check_after_library(check_exit);

    unload_library(load_library(argv[1]));

    unload_library(start(load_library(argv[1])));
    CHECK(flushes == 1 && ends == 1);
    CHECK(!is_loaded(argv[1]));

    /* No unload follows, so the second flush and end can only come from the exit. */
    start(load_library(argv[1]));
    return EXIT_SUCCESS;
}
