// The request that carries a telemetry pack, to the platform's service or to the studio's.

#include "quill_session/component_telemetry/quill_session_component_telemetry.h"

#include "Telemetry/TelemetryService.stub.h"
#include "TelemetryService/KovaTelemetryService.stub.h"
#include "quill_telemetry2/quill_telemetry2.h"

namespace Quill {

namespace {

/// `format` is JSON based, whatever the pack says.
template <class Header, class Format>
void FillHeader(const TelemetryPack& pack, Format format, Header& header)
{
    header.set_format(format);
    header.mutable_version()->set_major(static_cast<int32_t>(pack.version_major));
    header.mutable_version()->set_minor(static_cast<int32_t>(pack.version_minor));
    header.set_pack_number(static_cast<int32_t>(pack.pack_number));
    header.set_start_time(pack.times.start_time);
    header.set_end_time(pack.times.end_time);
    header.set_init_time(pack.times.init_time);
    header.mutable_options()->set_is_local_time(pack.times.is_local_time);
    for (const auto& [name, value] : pack.contexts)
    {
        auto& context = *header.add_context();
        context.set_property_name(name);
        context.set_property_value(value);
    }
}

} // namespace

struct PlatformTelemetry
{
    using Api = Velda::Api::Telemetry::TelemetryApi;
    static constexpr auto Add = AddVeldaTelemetrySender;
    static constexpr auto Remove = RemoveVeldaTelemetrySender;
    static constexpr auto JSON_BASED = Velda::Api::Telemetry::TELEMETRY_PACK_FORMAT_JSON_BASED;

    /// Marks the events of a title whose environment flag is 0.
    static constexpr int EVENT_GENERATION = 2;

    static void Describe(const TelemetryPack& pack, const SessionIdentity& identity,
                         Velda::Api::Telemetry::SendTelemetryPackRequest& request)
    {
        using namespace Velda::Api::Telemetry;
        request.mutable_header()->mutable_options()->set_compression(
            pack.is_compressed ? TELEMETRY_PACK_COMPRESSION_ZLIB : TELEMETRY_PACK_COMPRESSION_NONE);
        if (identity.environment_flag == 0)
            request.set_event_generation(EVENT_GENERATION);
    }
};

struct KovaTelemetry
{
    using Api = Holmvik::Api::Telemetry::TelemetryApi;
    static constexpr auto Add = AddKovaTelemetrySender;
    static constexpr auto Remove = RemoveKovaTelemetrySender;
    static constexpr auto JSON_BASED = Holmvik::Api::Telemetry::TELEMETRY_PACK_FORMAT_JSON_BASED;

    static void Describe(const TelemetryPack& pack, const SessionIdentity& /*identity*/,
                         Holmvik::Api::Telemetry::SendTelemetryPackRequest& request)
    {
        auto& options = *request.mutable_header()->mutable_options();
        options.set_is_final(false);
        options.set_is_compressed(pack.is_compressed);
    }
};

template <class Twin>
TelemetryUploader<Twin>::TelemetryUploader(AuthSessionUser& owner) : PackUploadService(owner, Twin::Api::SERVICE_NAME)
{
    Twin::Add(this);
}

template <class Twin>
TelemetryUploader<Twin>::~TelemetryUploader()
{
    Twin::Remove(this);
}

template <class Twin>
uint32_t TelemetryUploader<Twin>::Send(TelemetryPack& pack, Completion done)
{
    return Upload(Twin::Api::SendTelemetryPack, pack, std::move(done), {}, [&](auto& request) {
        FillHeader(pack, Twin::JSON_BASED, *request.mutable_header());
        Twin::Describe(pack, session.GetIdentity(), request);
    });
}

template class TelemetryUploader<PlatformTelemetry>;
template class TelemetryUploader<KovaTelemetry>;

} // namespace Quill
