// The request that carries a telemetry pack.

#include "quill_session/component_telemetry/quill_session_component_telemetry.h"

#include "Telemetry/TelemetryService.stub.h"
#include "quill_telemetry2/quill_telemetry2.h"

namespace Quill {

using namespace Velda::Api::Telemetry;

namespace {

/// Marks the events of a title whose environment flag is 0.
constexpr int EVENT_GENERATION = 2;

void FillHeader(const TelemetryPack& pack, TelemetryPackHeader& header)
{
    header.set_format(TELEMETRY_PACK_FORMAT_JSON_BASED);
    header.mutable_version()->set_major(static_cast<int32_t>(pack.version_major));
    header.mutable_version()->set_minor(static_cast<int32_t>(pack.version_minor));
    header.set_pack_number(static_cast<int32_t>(pack.pack_number));
    header.set_start_time(pack.times.start_time);
    header.set_end_time(pack.times.end_time);
    header.set_init_time(pack.times.init_time);
    header.mutable_options()->set_is_local_time(pack.times.is_local_time);
    header.mutable_options()->set_compression(pack.is_compressed ? TELEMETRY_PACK_COMPRESSION_ZLIB
                                                                 : TELEMETRY_PACK_COMPRESSION_NONE);
    for (const auto& [name, value] : pack.contexts)
    {
        TelemetryContext& context = *header.add_context();
        context.set_property_name(name);
        context.set_property_value(value);
    }
}

} // namespace

TelemetrySender::TelemetrySender(AuthSessionUser& owner) : PackUploadService(owner, TelemetryApi::SERVICE_NAME)
{
    AddVeldaTelemetrySender(this);
}

TelemetrySender::~TelemetrySender()
{
    RemoveVeldaTelemetrySender(this);
}

uint32_t TelemetrySender::Send(TelemetryPack& pack, Completion done)
{
    return Upload(TelemetryApi::SendTelemetryPack, pack, std::move(done), {}, [&](SendTelemetryPackRequest& request) {
        FillHeader(pack, *request.mutable_header());
        if (session.GetIdentity().environment_flag == 0)
            request.set_event_generation(EVENT_GENERATION);
    });
}

} // namespace Quill
