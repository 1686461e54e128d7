/* A server that exits from one thread while another runs the frames, so that the system may end that other thread in
 * the middle of one. The process must end, neither hanging nor crashing. */

#include "check.h"

#include <velda5/velda5.h>

#include <pthread.h>
#include <string.h>

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t frame_ran = PTHREAD_COND_INITIALIZER;
static int frames;

static void game_log(const char* line)
{
    CHECK(strstr(line, "ASSERT FAILED!") == NULL);
}

static void* run_frames(void* unused)
{
    for (;;)
    {
        velda5_telemetry_typed_event("frame", 1, "{}");
        velda5_fact_context_add("MAP", "desert");
        velda5_update();
        pthread_mutex_lock(&lock);
        ++frames;
        pthread_cond_signal(&frame_ran);
        pthread_mutex_unlock(&lock);
    }
    return unused;
}

int main(void)
{
    const velda5_environment environment = {"title-id", 0};
    const velda5_kova_environment kova_environment = {"kova-title-id", 0};
    pthread_t game_thread;

    CHECK(velda5_init("Server", &environment, &kova_environment, "1.0", game_log, NULL) == VELDA5_SUCCESS);
    CHECK(pthread_create(&game_thread, NULL, run_frames, NULL) == 0);
    pthread_detach(game_thread);

    pthread_mutex_lock(&lock);
    while (frames < 3)
        pthread_cond_wait(&frame_ran, &lock);
    pthread_mutex_unlock(&lock);
    return EXIT_SUCCESS;
}
