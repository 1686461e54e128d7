// The exports of velda5/telemetry.h, and those of the studio's telemetry in velda5/kova.h.

#include "velda5/telemetry.h"
#include "velda5/kova.h"

#include "exports/converter.h"
#include "exports/guard.h"
#include "quill_telemetry2/quill_telemetry2.h"

using namespace Quill;
using namespace vldv::converter;

bool velda5_telemetry_typed_event(const char* event_type, uint32_t version, const char* json_params)
{
    return GuardAnyThread([&] { return SendVeldaTelemetryEvent(OrEmpty(event_type), version, OrEmpty(json_params)); });
}

bool velda5_kova_telemetry_event(const char* event_type, uint32_t version, const char* json_params)
{
    return GuardAnyThread([&] { return SendKovaTelemetryEvent(OrEmpty(event_type), version, OrEmpty(json_params)); });
}

bool velda5_kova_telemetry_context_add(const char* property_name, const char* property_value)
{
    return GuardAnyThread([&] { return AddKovaTelemetryContext(OrEmpty(property_name), OrEmpty(property_value)); });
}

bool velda5_kova_telemetry_context_remove(const char* property_name)
{
    return GuardAnyThread([&] { return RemoveKovaTelemetryContext(OrEmpty(property_name)); });
}
