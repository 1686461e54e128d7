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
 *  @return False when the event is not stored: the library is not started, the event takes 32768 bytes or more, the
 *          thread is one too many, the store is full, or the thread's events are being packed at this very moment. */
VELDA5_API bool VELDA5_CALL velda5_telemetry_typed_event(const char* event_type, uint32_t version,
                                                         const char* json_params);

VELDA5_END_DECLS

#endif
