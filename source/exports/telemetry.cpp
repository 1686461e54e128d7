// The exports of velda5/telemetry.h.

#include "velda5/telemetry.h"

#include "exports/converter.h"
#include "exports/guard.h"
#include "quill_telemetry2/quill_telemetry2.h"

using namespace Quill;
using namespace vldv::converter;

bool velda5_telemetry_typed_event(const char* event_type, uint32_t version, const char* json_params)
{
    return GuardAnyThread([&] { return SendVeldaTelemetryEvent(OrEmpty(event_type), version, OrEmpty(json_params)); });
}
