// The two telemetry streams, the platform's and the studio's. They differ only in their event message and in the
// senders that drain them. Any thread may send events; everything else is for the game's thread.

#pragma once

#include "quill_telemetry2/quill_aes.h"

#include <cstdint>

namespace Quill {

void InitTelemetryStreams();
void UpdateTelemetryStreams();
/// Packs that are still queued are lost.
void TermTelemetryStreams() noexcept;

/// True when the event is stored; false without a stream. The parameters are passed on unread.
bool SendVeldaTelemetryEvent(const char* event_type, uint32_t version, const char* json_params);
bool SendKovaTelemetryEvent(const char* event_type, uint32_t version, const char* json_params);

/// False without a stream; otherwise see AES::UpdateContext().
bool AddKovaTelemetryContext(const char* name, const char* value);
bool RemoveKovaTelemetryContext(const char* name);

/// A sender is not owned, and removes itself before it is destroyed.
void AddVeldaTelemetrySender(TelemetryPackSender* sender);
void RemoveVeldaTelemetrySender(TelemetryPackSender* sender);
void AddKovaTelemetrySender(TelemetryPackSender* sender);
void RemoveKovaTelemetrySender(TelemetryPackSender* sender);

} // namespace Quill
