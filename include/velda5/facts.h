/* Facts: the game's own analytics lines, which travel to the backend together with the library's log.
 *
 * A fact is stored as its format and its raw arguments, and is formatted only by the backend. Facts leave in packs:
 * every 15 minutes, or sooner when the store fills up. A pack that is cut before the first sign-in is discarded; later
 * ones wait for a session to be online. A pack whose upload fails is not sent again. */

#ifndef VELDA5_FACTS_H
#define VELDA5_FACTS_H

#include "api.h"

#include <stdarg.h>

VELDA5_BEGIN_DECLS

/** Writes a fact, such as velda5_fact("GAME/MATCH:won on %s in %d s", map, seconds). It does not reach the log
 *  callback, never waits and allocates nothing.
 *
 *  Any thread may write facts, but only the first eight threads of the process that do so, the library's own included.
 *
 *  The format is printf's, except that the backend knows neither '*', nor %n, nor L on an integer: these are logged as
 *  assertions and their arguments are left out. Of a `long`, the low 32 bits are kept. L on a floating conversion, as
 *  in %Lf, takes a `long double` as Microsoft's compiler has it on Windows: a double. So on Windows a game built with
 *  MinGW must pass a double for %Lf, not its own wider `long double`.
 *
 *  The store has 128 chunks of up to 256 facts and 32 KiB each, which the writing threads share, and a pack is cut in
 *  the first velda5_update() that finds 85 of them in use. A thread that needs a chunk when none is free reuses its
 *  own oldest one, which is the one it is filling when it has only one: the fact is stored and the result is true,
 *  but the facts that were in that chunk are lost. The log warns once a frame that fewer than two chunks are free
 *  ("LAST WARNING"); nothing tells which facts, or how many, were lost.
 *
 *  @return False when the fact is not stored: the library is not started, the format is null or cannot be followed,
 *          format and arguments take 32768 bytes or more, the thread is one too many, the store has no free chunk
 *          and the thread holds none, or the thread's facts are being packed at this very moment. */
VELDA5_API bool VELDA5_CALL velda5_fact(const char* format, ...);

/** velda5_fact() with an argument list that the caller has started. */
VELDA5_API bool VELDA5_CALL velda5_fact_v(const char* format, va_list arguments);

/* The levels of velda5_simple_log(); any other number means information too */
#define VELDA5_LOG_LEVEL_ERROR 0
#define VELDA5_LOG_LEVEL_WARNING 1
#define VELDA5_LOG_LEVEL_INFO 2

/** Writes the fact "tag[,LEVEL]:text", under the rules of velda5_fact(). Neither text is read as a format. */
VELDA5_API void VELDA5_CALL velda5_simple_log(const char* tag, int32_t level, const char* text);

/** Sets a key of the context that the backend attaches to every later fact. The change is logged.
 *
 *  @return False, with nothing changed, when that line cannot be stored as a fact. */
VELDA5_API bool VELDA5_CALL velda5_fact_context_add(const char* key, const char* value);

/** Removes a key of the context, whether or not it is set. The result is that of velda5_fact_context_add(). */
VELDA5_API bool VELDA5_CALL velda5_fact_context_remove(const char* key);

/** For the next 15 minutes, sends the facts every 15 seconds. */
VELDA5_API void VELDA5_CALL velda5_fact_enable_debug_mode(void);

/** Sends the facts now if a session is online and the last such dump was more than a minute ago; otherwise as soon as
 *  both hold. */
VELDA5_API void VELDA5_CALL velda5_fact_send_now(void);

/** Logs the reason and sends the facts at once, if a session is online. For when the process is about to end.
 *
 *  It blocks until they have gone and no other request is on its way, for at most 30 seconds. The callbacks of those
 *  requests wait for the next velda5_update().
 *
 *  @return VELDA5_SUCCESS, whether or not anything could be sent. */
VELDA5_API uint32_t VELDA5_CALL velda5_fact_flush(const char* reason);

VELDA5_END_DECLS

#endif
