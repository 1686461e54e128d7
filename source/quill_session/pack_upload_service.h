// A component that uploads a stream's packs, one call for each. Which pack goes when is the stream's business.

#pragma once

#include "quill_session/service_client.h"

#include <type_traits>
#include <utility>

namespace Quill {

/// `Sender` is the PackSender that the stream knows; `Client` is the component base of a player's or a server's
/// session, whose identity context each request carries.
template <class Sender, class Client = ServiceClient>
class PackUploadService : public Client, public Sender
{
public:
    using typename Sender::Completion;
    using typename Sender::Pack;

    bool IsReady() const final { return this->IsSessionOnline(); }

protected:
    using Client::Client;

    /// Sender::Send(). `describe(request)` fills in all but the identity context and what the pack lends.
    template <class Request, class Response, class Describe>
    ErrorCode Upload(Method<Request, Response> method, Pack& pack, Completion done, CallOptions options,
                     Describe describe)
    {
        const auto channel = this->GetChannel();
        if (!channel)
            return SDK_NO_SERVICE_ENDPOINT;
        const auto& identity = GetIdentity();
        if (identity.signature().empty())
            return SDK_NOT_INITIALIZED;

        Request request;
        if constexpr (std::is_same_v<Client, ServerServiceClient>)
            *request.mutable_server_context() = identity;
        else
            *request.mutable_user_context() = identity;
        describe(request);

        // The blobs, and a header that the pack has made, are only lent to the request and never copied, so that a
        // pack whose call cannot be made stays whole.
        const auto swap_lent = [&pack, &request] {
            request.mutable_entries()->swap(pack.entries);
            request.mutable_data()->swap(pack.data);
            if constexpr (requires { pack.header; })
                request.mutable_header()->Swap(&pack.header);
        };
        swap_lent();
        const ScopeExit give_back(swap_lent);

        options.quiet_request = true;
        auto on_end = [done = std::move(done)](const Error& /*outcome*/) {
            if (done)
                done();
        };
        this->Call(*channel, method, request, this->Deliver(std::move(on_end)), options);
        return SUCCESS;
    }

private:
    const auto& GetIdentity() const
    {
        if constexpr (std::is_same_v<Client, ServerServiceClient>)
            return this->GetServerContext();
        else
            return this->GetUserContext();
    }
};

} // namespace Quill
