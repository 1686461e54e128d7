// A component that uploads a stream's packs, one call for each. Which pack goes when is the stream's business.

#pragma once

#include "quill_session/service_client.h"

#include <utility>

namespace Quill {

/// `Sender` is the PackSender that the stream knows.
template <class Sender>
class PackUploadService : public ServiceClient, public Sender
{
public:
    using typename Sender::Completion;
    using typename Sender::Pack;

    bool IsReady() const final { return IsSessionOnline(); }

protected:
    using ServiceClient::ServiceClient;

    /// Sender::Send(). `describe(request)` fills in all but the user's context and the pack's two blobs.
    template <class Request, class Response, class Describe>
    ErrorCode Upload(Method<Request, Response> method, Pack& pack, Completion done, CallOptions options,
                     Describe describe)
    {
        const auto channel = GetChannel();
        if (!channel)
            return SDK_NO_SERVICE_ENDPOINT;
        if (GetUserContext().signature().empty())
            return SDK_NOT_INITIALIZED;

        Request request;
        *request.mutable_user_context() = GetUserContext();
        describe(request);

        // The blobs are only lent to the request, so that a pack whose call cannot be made stays whole.
        const auto swap_blobs = [&pack, entries = request.mutable_entries(), data = request.mutable_data()] {
            entries->swap(pack.entries);
            data->swap(pack.data);
        };
        swap_blobs();
        const ScopeExit give_back(swap_blobs);

        options.quiet_request = true;
        Call(*channel, method, request, Deliver([done = std::move(done)](const Error&) { done(); }), options);
        return SUCCESS;
    }
};

} // namespace Quill
