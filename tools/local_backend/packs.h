// Reads the packs in which facts and telemetry events are uploaded.

#pragma once

#include "Telemetry/TelemetryContracts.pb.h"

#include <cstdint>
#include <string>
#include <vector>

namespace LocalBackend {

struct Fact
{
    /// Milliseconds from the start of the pack.
    uint32_t time;
    uint32_t format_offset;
    uint32_t arguments_offset;
    std::string format;
    /// The format with its arguments put in, wide ones as UTF-8. A conversion that records nothing stays as written.
    std::string text;
};

struct Event
{
    /// Milliseconds from the start of the pack.
    uint32_t time;
    /// The studio's entry is the same on the wire.
    Velda::Api::Telemetry::TelemetryEventBaseEntry entry;
};

/// These take a pack's blobs as they are uploaded, and throw a Refusal for what they cannot read.
std::string Inflate(const std::string& blob);
std::vector<Fact> DecodeFacts(const std::string& entries, const std::string& data);
std::vector<Event> DecodeEvents(const std::string& entries, const std::string& data);

} // namespace LocalBackend
