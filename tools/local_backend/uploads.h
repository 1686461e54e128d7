// What the backend keeps of the packs that it receives.

#pragma once

#include "Telemetry/TelemetryContracts.pb.h"

#include <string>

namespace LocalBackend {

struct ReceivedFact
{
    std::string user_id;
    /// The format with its arguments put in.
    std::string text;
};

struct ReceivedEvent
{
    std::string user_id;
    Velda::Api::Telemetry::TelemetryEventBaseEntry entry;
};

} // namespace LocalBackend
