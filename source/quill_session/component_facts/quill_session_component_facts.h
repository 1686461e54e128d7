// Uploads the packs of the facts stream in a player's name.

#pragma once

#include "quill_facts/quill_facts.h"
#include "quill_session/pack_upload_service.h"

namespace Quill {

/// Registered with the stream for as long as it exists.
class FactsService final : public PackUploadService<FactsSender>
{
public:
    explicit FactsService(AuthSessionUser& owner);
    ~FactsService() override;

    uint32_t Send(FactsPack& pack, Completion done) override;
    std::string GetKernelSessionId() const override { return session.GetKernelSessionIdString(); }
};

} // namespace Quill
