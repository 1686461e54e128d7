// The request that carries a facts pack.

#include "quill_session/component_facts/quill_session_component_facts.h"

#include "Facts/FactsService.stub.h"

namespace Quill {

using namespace Velda::Api::Facts;

FactsService::FactsService(AuthSessionUser& owner) : PackUploadService(owner, FactsApi::SERVICE_NAME)
{
    AddFactsSender(this);
}

FactsService::~FactsService()
{
    RemoveFactsSender(this);
}

uint32_t FactsService::Send(FactsPack& pack, Completion done)
{
    // Besides the player's context the request holds only what the pack lends it.
    return Upload(FactsApi::WriteBinaryPackUser, pack, std::move(done), {.finished_by_flush = true},
                  [](WriteBinaryPackUserRequest& /*request*/) {});
}

} // namespace Quill
