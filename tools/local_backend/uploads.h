// What the backend keeps of the packs that it receives.

#pragma once

#include "Telemetry/TelemetryContracts.pb.h"

#include <string>
#include <utility>
#include <vector>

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

struct ReceivedDump
{
    /// A player's user id, or a server's kernel session id.
    std::string sender;
    bool is_from_server = false;
    std::string dump_hash;
    std::string data;
    std::vector<std::pair<std::string, std::string>> properties;
    /// The application's.
    std::string version;
};

} // namespace LocalBackend
