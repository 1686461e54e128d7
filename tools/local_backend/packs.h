// Reads the packs in which facts and telemetry events are uploaded.

#pragma once

#include "Facts/FactsContracts.pb.h"
#include "Telemetry/TelemetryContracts.pb.h"

#include <cstddef>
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
    /// The bytes of the arguments' record that the format's conversions read.
    std::size_t arguments_size = 0;
};

struct Event
{
    /// Milliseconds from the start of the pack.
    uint32_t time;
    /// The studio's entry is the same on the wire.
    Velda::Api::Telemetry::TelemetryEventBaseEntry entry;
};

/// These take a pack's blobs as they are uploaded, and throw a Refusal for what they cannot read. They read the blobs
/// as the pack's header describes them, so that a header which does not tell the truth fails the upload.
std::string Inflate(const std::string& blob);
std::vector<Fact> DecodeFacts(const Velda::Api::Facts::FactsPackHeader& header, const std::string& entries,
                              const std::string& data);
std::vector<Event> DecodeEvents(bool is_compressed, const std::string& entries, const std::string& data);

} // namespace LocalBackend
