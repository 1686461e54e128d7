// Uploads the packs of the platform's telemetry stream in a player's name.

#pragma once

#include "quill_session/pack_upload_service.h"
#include "quill_telemetry2/quill_aes.h"

namespace Quill {

/// Registered with the stream for as long as it exists.
class TelemetrySender final : public PackUploadService<TelemetryPackSender>
{
public:
    explicit TelemetrySender(AuthSessionUser& owner);
    ~TelemetrySender() override;

    uint32_t Send(TelemetryPack& pack, Completion done) override;
};

} // namespace Quill
