// Uploads the packs of the facts stream in a player's name, or in a game server's.

#pragma once

#include "Facts/FactsService.stub.h"
#include "quill_facts/quill_facts.h"
#include "quill_session/pack_upload_service.h"

namespace Quill {

/// Registered with the stream for as long as it exists. `Client` gives the identity that each upload carries.
template <class Client, class Request, class Response>
class FactsUploadService : public PackUploadService<FactsSender, Client>
{
public:
    ~FactsUploadService() override { RemoveFactsSender(this); }

    uint32_t Send(FactsPack& pack, FactsSender::Completion done) final
    {
        // Besides the identity context the request holds only what the pack lends it.
        return this->Upload(_method, pack, std::move(done), {.finished_by_flush = true}, [](Request& /*request*/) {});
    }

    std::string GetKernelSessionId() const final { return this->session.GetKernelSessionIdString(); }

protected:
    template <class Owner>
    FactsUploadService(Owner& owner, Method<Request, Response> method)
        : PackUploadService<FactsSender, Client>(owner, Velda::Api::Facts::FactsApi::SERVICE_NAME), _method(method)
    {
        AddFactsSender(this);
    }

private:
    const Method<Request, Response> _method;
};

class FactsService final : public FactsUploadService<ServiceClient, Velda::Api::Facts::WriteBinaryPackUserRequest,
                                                     Velda::Api::Facts::WriteBinaryPackUserResponse>
{
public:
    explicit FactsService(AuthSessionUser& owner)
        : FactsUploadService(owner, Velda::Api::Facts::FactsApi::WriteBinaryPackUser)
    {}
};

class ServerFactsService final
    : public FactsUploadService<ServerServiceClient, Velda::Api::Facts::WriteBinaryPackServerRequest,
                                Velda::Api::Facts::WriteBinaryPackServerResponse>
{
public:
    explicit ServerFactsService(AuthSessionServer& owner)
        : FactsUploadService(owner, Velda::Api::Facts::FactsApi::WriteBinaryPackServer)
    {}
};

} // namespace Quill
