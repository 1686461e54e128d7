// Takes packs of telemetry events, the platform's and the studio's, each from its own sign-ins and into its own list.
// Of a pack that does not decode as its header describes it, nothing is kept.

#include "Errors/ErrorCode.pb.h"
#include "Telemetry/TelemetryService.stub.h"
#include "TelemetryService/KovaTelemetryService.stub.h"
#include "local_backend/packs.h"
#include "local_backend/services.h"

namespace LocalBackend {

namespace {

using Velda::Api::Errors::INVALID_ARGUMENT;

template <class Header>
void CheckFormat(const Header& header)
{
    // The two packages number their formats alike.
    if (static_cast<int>(header.format()) != Velda::Api::Telemetry::TELEMETRY_PACK_FORMAT_JSON_BASED)
        throw Refusal(INVALID_ARGUMENT, "The pack is in a format that the backend cannot read.");
}

/// Whether the blobs are zlib streams. Throws for a pack that the backend cannot read.
bool IsCompressed(const Velda::Api::Telemetry::TelemetryPackHeader& header)
{
    using namespace Velda::Api::Telemetry;
    CheckFormat(header);
    switch (header.options().compression())
    {
    case TELEMETRY_PACK_COMPRESSION_NONE:
        return false;
    case TELEMETRY_PACK_COMPRESSION_ZLIB:
        return true;
    default:
        throw Refusal(INVALID_ARGUMENT, "The pack is compressed in a way that the backend cannot read.");
    }
}

bool IsCompressed(const Holmvik::Api::Telemetry::TelemetryPackHeader& header)
{
    CheckFormat(header);
    return header.options().is_compressed();
}

template <class Request, class Response>
void AddPacks(Router& router, Quill::Method<Request, Response> method, const SignIns& sign_ins,
              std::vector<ReceivedEvent>& events)
{
    router.Add(method, [&sign_ins, &events](const Request& request, const Call& call) {
        const std::string user_id = sign_ins.AuthenticateUpload(call, request.user_context());
        for (Event& event : DecodeEvents(IsCompressed(request.header()), request.entries(), request.data()))
            events.push_back({user_id, std::move(event.entry)});
        return Response();
    });
}

} // namespace

void AddTelemetryService(Router& router, World& world)
{
    AddPacks(router, Velda::Api::Telemetry::TelemetryApi::SendTelemetryPack, world.sign_ins, world.events);
    AddPacks(router, Holmvik::Api::Telemetry::TelemetryApi::SendTelemetryPack, world.studio_sign_ins,
             world.studio_events);
}

} // namespace LocalBackend
