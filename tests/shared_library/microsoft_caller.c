/* A game of Microsoft's compiler, whatever its default calling convention: its callbacks, marked as the headers ask,
 * go where each kind of callback goes (a callback type, a record's member, a union's member), and it calls exports of
 * each kind of result and a variadic one. It is only compiled, as C and as C++: its imports are what counts. */

#include <velda5/velda5.h>

static void VELDA5_CALL on_log(const char* line)
{
    (void)line;
}

static void* VELDA5_CALL on_alloc(size_t size, size_t alignment)
{
    (void)size;
    (void)alignment;
    return NULL;
}

static void* VELDA5_CALL on_realloc(void* block, size_t size, size_t alignment)
{
    (void)block;
    (void)size;
    (void)alignment;
    return NULL;
}

static void VELDA5_CALL on_free(void* block)
{
    (void)block;
}

static size_t VELDA5_CALL on_msize(void* block, size_t alignment)
{
    (void)block;
    (void)alignment;
    return 0;
}

static void VELDA5_CALL on_client_state(velda5_session* client, uint32_t state, uint32_t error_code,
                                        const char* message)
{
    (void)client;
    (void)state;
    (void)error_code;
    (void)message;
}

bool play(void);

bool play(void)
{
    const velda5_environment environment = {"S-title", 0};
    const velda5_kova_environment kova_environment = {"title", VELDA5_KOVA_ENVIRONMENT_DEFAULT};
    const velda5_memory_hooks hooks = {on_alloc, on_realloc, on_free, on_msize, 0};
    if (velda5_init("title", &environment, &kova_environment, "1.0", on_log, &hooks) != VELDA5_SUCCESS)
        return false;

    static velda5_session_config config;
    config.state_callback.client = on_client_state;
    velda5_session* client = velda5_client_create(&config);
    velda5_fact("%s played", velda5_get_sdk_version());
    velda5_update();
    velda5_term();
    return client != NULL;
}
