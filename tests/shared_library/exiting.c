/* A server that forks a child while the library runs, and then exits from one thread while another runs the frames. */

#define _POSIX_C_SOURCE 200809L

#include "check.h"

#include <velda5/velda5.h>

#include <pthread.h>
#include <semaphore.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

/* main() and the game thread share two things: the parent's process id, which the log callback
   checks on each line, and a semaphore that holds main() back until one whole frame has run. */
static pid_t parent;
static sem_t frame_ran;

static void game_log(const char* line)
{
    CHECK(getpid() == parent && strstr(line, "ASSERT FAILED!") == NULL);
}

static void* run_frames(void* unused)
{
    for (;;)
    {
        velda5_telemetry_typed_event("frame", 1, "{}");
        velda5_fact_context_add("MAP", "desert");
        velda5_update();
        CHECK(strcmp(velda5_get_error_message(VELDA5_SDK_TIMEOUT), "Timeout.") == 0);
        sem_post(&frame_ran);
    }
    return unused;
}

int main(void)
{
    const velda5_environment environment = {"title-id", 0};
    const velda5_kova_environment kova_environment = {"kova-title-id", 0};
    pthread_t game_thread;
    int child_status = -1;

    /* Must come before velda5_init(), as game_log() compares against it from the first line
       logged. */
    parent = getpid();
    CHECK(velda5_init("Server", &environment, &kova_environment, "1.0", game_log, NULL) == VELDA5_SUCCESS);

    /* The child has only this thread, yet returning from main() still runs its exit handlers. */
    if (fork() == 0)
        return EXIT_SUCCESS;
    CHECK(wait(&child_status) > 0 && child_status == 0);

    sem_init(&frame_ran, 0, 0);
    CHECK(pthread_create(&game_thread, NULL, run_frames, NULL) == 0);
    /* run_frames() never returns, so joining it would hang. */
    pthread_detach(game_thread);
    sem_wait(&frame_ran);
    return EXIT_SUCCESS;
}
