// Uploads the packs of a telemetry stream in a player's name: the platform's stream through the platform's service,
// and the studio's through the studio's. The two senders differ only in what their twin says.

#pragma once

#include "quill_session/pack_upload_service.h"
#include "quill_telemetry2/quill_aes.h"

namespace Quill {

/// Registered with its stream for as long as it exists. `Twin` names the service, the stream and the options that the
/// request's header carries.
template <class Twin>
class TelemetryUploader : public PackUploadService<TelemetryPackSender>
{
public:
    explicit TelemetryUploader(AuthSessionUser& owner);
    ~TelemetryUploader() override;

    uint32_t Send(TelemetryPack& pack, Completion done) override;
};

struct PlatformTelemetry;
struct KovaTelemetry;

/// One in each client session.
class TelemetrySender final : public TelemetryUploader<PlatformTelemetry>
{
public:
    using TelemetryUploader::TelemetryUploader;
};

/// One in the studio's session.
class KovaTelemetrySender final : public TelemetryUploader<KovaTelemetry>
{
public:
    using TelemetryUploader::TelemetryUploader;
};

} // namespace Quill
