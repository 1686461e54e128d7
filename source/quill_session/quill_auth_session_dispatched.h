// A session whose sign-in begins by asking an endpoint dispatcher where its authorization service is.

#pragma once

#include "quill_os/quill_clock.h"
#include "quill_session/quill_auth_session_base.h"
#include "quill_session/sign_in_api.h"

namespace Quill {

class AuthSessionDispatched : public AuthSessionBase
{
public:
    /// Refuses a dispatcher without a valid host and port.
    ErrorCode Initialize(const EndpointConfig& dispatcher) override;

protected:
    using EnvironmentInfo = Velda::Api::EndpointDispatcher::EnvironmentInfo;

    AuthSessionDispatched(SessionIdentity identity, const SignInApi& api);

    /// With a valid host and port. A kind that builds components checks this before it builds any.
    static bool IsValidDispatcher(const EndpointConfig& dispatcher);

    /// Called when the dispatcher's endpoint has been stored, under whichever name.
    virtual void OnEnvironmentAccepted(const EnvironmentInfo& /*environment*/) {}
    /// Called when the authorization service is known. Sends the sign-in, or queues a disconnect.
    virtual void StartSignIn() = 0;
    /// Called for a dispatcher's answer that comes after its connection has ended.
    virtual void OnLateEnvironmentInfo() {}

    /// Routines that run `handler(response, is_current)` as a step of the sign-in. An answer that is not current
    /// belongs to a connection that has ended, and must change nothing in the session. Failures go to OnRequestError().
    template <class Handler>
    auto OnAnswer(Handler handler)
    {
        return [this, handler, generation = GetGeneration()](const auto& response) {
            Attempt([&] { handler(response, generation == GetGeneration()); });
        };
    }

    /// Calls the authorization service, which must be known.
    template <class Request, class Response>
    void CallAuthorization(Method<Request, Response> method, const Request& request,
                           typename CallRoutines<Response>::OnSuccess on_answer, const CallOptions& options = {})
    {
        Call(Channel(GetServiceEndpoint(GetServiceName())), method, request, {std::move(on_answer), nullptr}, options);
    }

    const SignInApi& _api;

private:
    void StartConnect() final;
    void OnEnvironmentInfo(const Velda::Api::EndpointDispatcher::GetEnvironmentInfoResponse& response, bool is_current);

    Channel dispatcherChannel;
};

} // namespace Quill
