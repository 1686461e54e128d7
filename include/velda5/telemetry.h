/* Telemetry: typed events with JSON parameters, for the platform's telemetry service.
 *
 * Events leave in packs, every 15 seconds while a client session is online. Until then the newest 11 packs wait. */

#ifndef VELDA5_TELEMETRY_H
#define VELDA5_TELEMETRY_H

#include "api.h"

VELDA5_BEGIN_DECLS

/** Writes an event, and gives it a new UUID. The parameters are passed on unread. It never waits.
 *
 *  Any thread may write events, but only the first eight threads of the process that do so.
 *
 *  The store has 128 chunks of up to 256 events and 32 KiB each, which the writing threads share, and a pack is cut
 *  in the first velda5_update() that finds 85 of them in use. A thread that needs a chunk when none is free reuses its
 *  own oldest one, which is the one it is filling when it has only one: the event is stored and the result is true,
 *  but the events that were in that chunk are lost, and nothing tells of it.
 *
 *  @return False when the event is not stored: the library is not started, the event takes 32768 bytes or more, the
 *          thread is one too many, the store has no free chunk and the thread holds none, or the thread's events are
 *          being packed at this very moment. */
VELDA5_API bool VELDA5_CALL velda5_telemetry_typed_event(const char* event_type, uint32_t version,
                                                         const char* json_params);

VELDA5_END_DECLS

#endif
