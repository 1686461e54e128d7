// Takes packs of telemetry events. Of a pack that does not decode, nothing is kept.

#include "Telemetry/TelemetryService.stub.h"
#include "local_backend/packs.h"
#include "local_backend/services.h"

namespace LocalBackend {

using namespace Velda::Api::Telemetry;

void AddTelemetryService(Router& router, World& world)
{
    router.Add(TelemetryApi::SendTelemetryPack, [&world](const auto& request, const Call& call) {
        const std::string user_id = world.sign_ins.AuthenticateUpload(call, request.user_context());
        for (Event& event : DecodeEvents(request.entries(), request.data()))
            world.events.push_back({user_id, std::move(event.entry)});
        return SendTelemetryPackResponse();
    });
}

} // namespace LocalBackend
