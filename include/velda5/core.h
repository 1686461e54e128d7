/* Starting, running and ending the library; its memory, its log and the backend's clock. */

#ifndef VELDA5_CORE_H
#define VELDA5_CORE_H

#include "api.h"
#include "error_codes.h"

VELDA5_BEGIN_DECLS

/* The connection states of sessions and their components */
#define VELDA5_SERVICE_STATE_OFFLINE 0u
#define VELDA5_SERVICE_STATE_CONNECTING 1u
#define VELDA5_SERVICE_STATE_ONLINE 2u
#define VELDA5_SERVICE_STATE_DISCONNECTING 3u

/** The title on the platform's backend. */
typedef struct velda5_environment
{
    /** One that begins with "S" or "s" selects the staging backend, any other the production one. */
    const char* title_id;
    /** While it is 0, the platform's telemetry is marked as event generation 2. */
    uint8_t environment_flag;
} velda5_environment;

/* The studio's backends; any other number means the default one */
#define VELDA5_KOVA_ENVIRONMENT_DEFAULT 0u
#define VELDA5_KOVA_ENVIRONMENT_STUDIO 1u
#define VELDA5_KOVA_ENVIRONMENT_STAGING 2u

/** The title on the studio's backend. */
typedef struct velda5_kova_environment
{
    const char* title_id;
    /** A VELDA5_KOVA_ENVIRONMENT_ constant. */
    uint32_t kind;
} velda5_kova_environment;

/** Receives each log line, as "TAG[,LEVEL]:text" without a line end and cut to 5119 bytes.
 *
 *  It runs on whichever thread writes the line, possibly on several at once, and must not call the library. It must
 *  return, so its thread must not be cancelled inside it. The line is valid until then. */
typedef void(VELDA5_CALL* velda5_log_callback)(const char* line);

/** The game's allocator: all four functions, or none for the system's heap.
 *
 *  They are called from several threads at once, between velda5_init() and velda5_term(), and must return. Alignments
 *  are powers of two and at least 8. When one returns null, the operation that needed the block fails and the library
 *  carries on. Strings, protobuf messages, TLS and the buffers of compression stay on the system's heap. */
typedef struct velda5_memory_hooks
{
    void*(VELDA5_CALL* alloc)(size_t size, size_t alignment);
    /** `block` may be null; `size` is never 0. A failure must leave the block valid. */
    void*(VELDA5_CALL* realloc)(void* block, size_t size, size_t alignment);
    /** `block` is never null. */
    void(VELDA5_CALL* free)(void* block);
    /** The usable size of a block. Called only for the statistics. */
    size_t(VELDA5_CALL* msize)(void* block, size_t alignment);
    /** Non-zero turns on the statistics of velda5_retreive_memory_status(), with or without hooks. */
    uint8_t track_statistics;
} velda5_memory_hooks;

typedef struct velda5_memory_status
{
    /** Blocks that have not been released. */
    int64_t allocations;
    int64_t bytes_in_use;
    int64_t peak_bytes;
} velda5_memory_status;

/** Starts the library. After a failure, or after velda5_term(), it may be called again.
 *
 *  `log_callback` and `hooks` may be null. Their functions must stay callable until velda5_term() has returned, which
 *  is as late as the exit of the process if the game never calls it, and the hooks for the rest of the process once
 *  the library has been abandoned (see velda5_term()).
 *
 *  @retval VELDA5_SDK_CANCELLED          The library is started already, or another thread is starting it.
 *  @retval VELDA5_SDK_INVALID_STATE      The library has been abandoned at an unload, for the rest of the process, and
 *                                        on Windows even when it has been loaded again (see velda5_term()).
 *  @retval VELDA5_SDK_INVALID_PARAMETER  An environment is null, or the application version is empty.
 *  @retval VELDA5_INVALID_ARGUMENT       Some of the hooks are set, but not all.
 *  @retval VELDA5_SDK_INTERNAL_ERROR     The allocator has no block. */
VELDA5_API uint32_t VELDA5_CALL velda5_init(const char* title, const velda5_environment* environment,
                                            const velda5_kova_environment* kova_environment,
                                            const char* application_version, velda5_log_callback log_callback,
                                            const velda5_memory_hooks* hooks);

/** Does one frame's work. More than 5 seconds between two calls are logged as a spike.
 *
 *  It does nothing while the library is not started, or when called from a callback. */
VELDA5_API void VELDA5_CALL velda5_update(void);

/** Ends the library, if it is started (while it is not, it does nothing, also from a callback: a velda5_init() that
 *  follows there stays started). Facts and events that have not been sent are lost, sessions do not sign out,
 *  and requests in flight end without their callbacks. It waits only for a host name that is being looked up.
 *
 *  The connections that it ends tell their state callbacks so, inside this call: presence and the economy OFFLINE
 *  with 0 and "service reset", session control OFFLINE with 0 and "", and signalling OFFLINE with 0 and "term". The
 *  studio account's listener hears its link reset, and a velda5_kova_account_get_link() callback that waits runs.
 *
 *  Release every result first: afterwards the memory hooks are forgotten. From a callback, it takes effect when the
 *  call that runs the callback ends, which finishes what it began. What would start until then could never end, so
 *  velda5_is_initialized() is then false, and the functions of the sessions and of crash dumps, the create functions
 *  and velda5_disconnect_everything() answer as they do before velda5_init(). So does velda5_udp_echo_async(): a
 *  probe asked for then waits for the first velda5_update() of the next start (see udp_echo.h). The functions of
 *  facts and telemetry, and the release functions, still work.
 *
 *  What the library gives the game while it is not started (before velda5_init(), and once a callback has called
 *  this until the end takes effect) comes from the system's heap and never reaches the hooks: it may be released at
 *  any time, across a start or an end too, and goes back to that heap.
 *
 *  A game that needs its facts delivered calls velda5_fact_flush(), then velda5_update() while
 *  velda5_is_executing_requests() holds, within a bound of its own, and then this, before it unloads the library or
 *  leaves the process. Unloading the library or ending the process without it stops the library's threads, waiting up
 *  to 5 seconds for each, and then sends the facts as velda5_fact_flush() does and ends the library as this does, but
 *  only as far as the system lets it:
 *  - On Windows, at the end of the process the system has ended the library's threads before it hears of it. If it
 *    ended the HTTP thread in the middle of a turn, as while a large body is sending, nothing is sent or ended.
 *  - On Windows, at the end of the process, nothing is sent either while another thread of the game was inside the
 *    library when the system ended it.
 *  - If a thread of the library does not stop within its bound, as on Windows where the system's certificate check
 *    waits for the loader's lock that FreeLibrary() holds, the library is abandoned: the facts are sent only if that
 *    thread was not the HTTP thread, and the library is not ended. It stays loaded for the rest of the process, and
 *    that thread ends by itself once it can. The log callback is no longer called once the unload has returned (but
 *    for a line that was under way), and the memory hooks must stay callable for the rest of the process. On Windows
 *    a LoadLibrary() of it then finds the same library, whose velda5_init() fails with VELDA5_SDK_INVALID_STATE for
 *    the rest of the process. Every function that would touch it does nothing, and answers as it does while the
 *    library is not started (an empty text, an empty record, -1, false, 0 or null, as its header says), but for a
 *    code, which is VELDA5_SDK_INVALID_STATE (velda5_fact_flush() still returns VELDA5_SUCCESS). Its records are
 *    constants of the library, which its release functions leave alone. Those that only read a constant, an error's
 *    text or the backend's clock still answer.
 *
 *  The facts' sending at an unload or an exit waits for at most 30 seconds, as velda5_fact_flush() does. */
VELDA5_API void VELDA5_CALL velda5_term(void);

/** True from a successful velda5_init() until velda5_term(), also one that a callback has called. */
VELDA5_API bool VELDA5_CALL velda5_is_initialized(void);

/** True while a request waits to be sent or is on its way. */
VELDA5_API bool VELDA5_CALL velda5_is_executing_requests(void);

/** Asks every session to disconnect, which they do in the following frames.
 *
 *  @retval VELDA5_SDK_INVALID_STATE  The library is not started. */
VELDA5_API uint32_t VELDA5_CALL velda5_disconnect_everything(void);

/** Has every HTTP transfer describe itself on the standard error stream, from the next velda5_init() on and for the
 *  rest of the process. It shows no token, and changes no line of the log. */
VELDA5_API void VELDA5_CALL velda5_enable_verbose_logging(void);

/** Has no effect on the systems that this library is built for. */
VELDA5_API void VELDA5_CALL velda5_scarlett_disable_xcurl_init(void);

/** A constant text. Works at any time and on any thread. */
VELDA5_API const char* VELDA5_CALL velda5_get_sdk_version(void);

/** A constant text, which is empty for a code that has none and for a number that is no code. Works at any time and on
 *  any thread. */
VELDA5_API const char* VELDA5_CALL velda5_get_error_message(uint32_t code);

/** True once a sign-in has told the library the backend's time. */
VELDA5_API bool VELDA5_CALL velda5_is_velda_backend_time_synced(void);

/** Milliseconds since 1970 by the backend's clock, or by the computer's while that is not known. */
VELDA5_API int64_t VELDA5_CALL velda5_get_velda_backend_time(void);

/** How many milliseconds the backend's clock is ahead of the computer's; 0 while that is not known. */
VELDA5_API int64_t VELDA5_CALL velda5_get_velda_backend_time_offset(void);

/** Fills in the statistics of the library's allocator, which are all 0 unless `track_statistics` is on. Works at any
 *  time and on any thread, and does nothing for null. Games link against this spelling. */
VELDA5_API void VELDA5_CALL velda5_retreive_memory_status(velda5_memory_status* status);

VELDA5_END_DECLS

#endif
