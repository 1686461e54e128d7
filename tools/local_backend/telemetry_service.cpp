// Takes packs of telemetry events. Of a pack that does not decode as its header describes it, nothing is kept.

#include "Errors/ErrorCode.pb.h"
#include "Telemetry/TelemetryService.stub.h"
#include "local_backend/packs.h"
#include "local_backend/services.h"

namespace LocalBackend {

using namespace Velda::Api::Telemetry;

namespace {

/// Whether the blobs are zlib streams. Throws for a pack that the backend cannot read.
bool IsCompressed(const TelemetryPackHeader& header)
{
    if (header.format() != TELEMETRY_PACK_FORMAT_JSON_BASED)
        throw Refusal(Velda::Api::Errors::INVALID_ARGUMENT, "The pack is in a format that the backend cannot read.");
    switch (header.options().compression())
    {
    case TELEMETRY_PACK_COMPRESSION_NONE:
        return false;
    case TELEMETRY_PACK_COMPRESSION_ZLIB:
        return true;
    default:
        throw Refusal(Velda::Api::Errors::INVALID_ARGUMENT,
                      "The pack is compressed in a way that the backend cannot read.");
    }
}

} // namespace

void AddTelemetryService(Router& router, World& world)
{
    router.Add(TelemetryApi::SendTelemetryPack, [&world](const auto& request, const Call& call) {
        const std::string user_id = world.sign_ins.AuthenticateUpload(call, request.user_context());
        for (Event& event : DecodeEvents(IsCompressed(request.header()), request.entries(), request.data()))
            world.events.push_back({user_id, std::move(event.entry)});
        return SendTelemetryPackResponse();
    });
}

} // namespace LocalBackend
