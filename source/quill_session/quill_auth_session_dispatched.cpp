// The first step of a sign-in: the dispatcher's call and its answer.

#include "quill_session/quill_auth_session_dispatched.h"

#include "quill_os/quill_validators.h"

namespace Quill {

using namespace Velda::Api::EndpointDispatcher;

AuthSessionDispatched::AuthSessionDispatched(SessionIdentity identity, const SignInApi& api)
    : AuthSessionBase(std::move(identity), api.service_name), _api(api)
{}

bool AuthSessionDispatched::IsValidDispatcher(const EndpointConfig& dispatcher)
{
    return IsValidHost(dispatcher.host) && q3l_is_valid_port(dispatcher.port);
}

ErrorCode AuthSessionDispatched::Initialize(const EndpointConfig& dispatcher)
{
    if (!IsValidDispatcher(dispatcher))
        return SDK_NO_SERVICE_ENDPOINT;

    dispatcherChannel = Channel(dispatcher);
    return AuthSessionBase::Initialize(dispatcher);
}

void AuthSessionDispatched::StartConnect()
{
    Q3L_ASSERT(auth_state.get_state() == _authorization_state_disconnected);
    Q3L_ASSERT(request_context_main.token().empty());
    auth_state.set_state(_authorization_state_waiting_for_eds);

    GetEnvironmentInfoRequest request;
    ServiceIdentity& authorization = *request.mutable_authorization();
    authorization.set_name(std::string(GetServiceName()));
    if (const auto* version = GetServiceVersion(authorization.name()))
        *authorization.mutable_version() = *version;
    FillTitle(*request.mutable_title());

    Call(dispatcherChannel, _api.GetEnvironmentInfo, request,
         {OnAnswer(std::bind_front(&AuthSessionDispatched::OnEnvironmentInfo, this)), nullptr});
}

void AuthSessionDispatched::OnEnvironmentInfo(const GetEnvironmentInfoResponse& response, bool is_current)
{
    SetBackendTime(response.date());
    if (!is_current)
        return OnLateEnvironmentInfo();

    const EnvironmentInfo& environment = response.environment();
    if (environment.status() != ENVIRONMENT_STATUS_READY)
        return QueueDisconnect(SDK_ENDPOINTS_DISPATCHER_NO_DEFAULT_ENVIRONMENT, "");
    if (SetServiceEndpoint(environment.endpoint()) != SUCCESS)
        return QueueDisconnect(SDK_NO_SERVICE_ENDPOINT, "invalid auth endpoint.");
    OnEnvironmentAccepted(environment);

    Q3L_ASSERT(request_context_main.token().empty());
    if (!HasServiceEndpoint(GetServiceName()))
        return QueueDisconnect(SDK_ENDPOINTS_DISPATCHER_NO_DEFAULT_ENVIRONMENT, "");

    auth_state.set_state(_authorization_state_waiting_for_sign_in_full);
    StartSignIn();
}

} // namespace Quill
