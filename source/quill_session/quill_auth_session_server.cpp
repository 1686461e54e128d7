// The server's sign-in with a ticket, and the order in which its components are made and ended.

#include "quill_session/quill_auth_session_server.h"

#include "Auth/AuthorizationService.stub.h"
#include "quill_facts/quill_facts.h"
#include "quill_os/quill_clock.h"
#include "quill_session/component_abstract_data/quill_session_component_abstract_data.h"
#include "quill_session/component_challenges/quill_session_component_challenges_server.h"
#include "quill_session/component_diagnostics/quill_session_component_diagnostics.h"
#include "quill_session/component_facts/quill_session_component_facts.h"
#include "quill_session/component_leaderboards/quill_session_component_leaderboards.h"
#include "quill_session/component_ratings/quill_session_component_ratings.h"
#include "quill_session/component_session_control/quill_session_component_session_control_server.h"
#include "quill_session/quill_session_component_push.h"
#include "quill_signaling/quill_signaling.h"

namespace Quill {

using namespace Velda::Api::Auth;
using Velda::Api::EndpointDispatcher::ENDPOINT_SCHEME_SECURED;
using Velda::Api::EndpointDispatcher::ENDPOINT_SCHEME_UNSECURED;

AuthSessionServer::AuthSessionServer(SessionIdentity identity)
    : AuthSessionBase(std::move(identity), AuthorizationApi::SERVICE_NAME)
{}

AuthSessionServer::~AuthSessionServer() = default;

ErrorCode AuthSessionServer::Initialize(const EndpointConfig& dispatcher)
{
    _push = MakeOwned<ServerPushComponent>(*this);
    _push->Initialize();
    _abstract_data = MakeOwned<ServerAbstractDataService>(*this);
    _ratings = MakeOwned<ServerRatingService>(*this);
    _leaderboards = MakeOwned<ServerLeaderboardsService>(*this);
    _challenges = MakeOwned<ServerChallengesService>(*this);
    _challenges->Initialize();
    _session_control = MakeOwned<SessionControlServerService>(*this);
    _session_control->Initialize();
    _signaling = MakeOwned<SignalingComponent>(*this, *_push);
    _signaling->Initialize();
    _facts = MakeOwned<ServerFactsService>(*this);
    _diagnostics = MakeOwned<ServerDiagnosticsService>(*this);
    ResetAuthorization();
    return AuthSessionBase::Initialize(dispatcher);
}

AbstractDataServerInterface& AuthSessionServer::GetAbstractData()
{
    return *_abstract_data;
}

void AuthSessionServer::Update()
{
    _session_control->Update();
    _signaling->Update();
    _challenges->Update();
    AuthSessionBase::Update();
}

void AuthSessionServer::Term() noexcept
{
    _abstract_data.reset();
    _ratings.reset();
    _leaderboards.reset();
    _challenges->Terminate();
    _challenges.reset();
    _session_control->Terminate();
    _session_control.reset();
    _facts.reset();
    _diagnostics.reset();
    _signaling->Disconnect(SUCCESS, "term");
    _signaling.reset();
    _push->Reset();
    _push.reset();
    AuthSessionBase::Term();
}

void AuthSessionServer::DisconnectServices()
{
    _signaling->DisconnectWithReason(SUCCESS, "disconnect service");
    _push->Disconnect();
    // While the sign-in still holds its token and the server its context.
    _challenges->FlushAndReset();
    AuthSessionBase::DisconnectServices();
}

void AuthSessionServer::Disconnect()
{
    q3l_log("QUILL/CORE: disconnect server called");
    QueueDisconnect(SUCCESS, "Disconnect called");
}

// Activation

ErrorCode AuthSessionServer::ConfigureAuthEndpoint(const std::string& ticket, const std::string& server_token,
                                                   const std::string& address, uint32_t port, bool secured)
{
    EndpointInfo endpoint;
    endpoint.set_name(std::string(GetServiceName()));
    endpoint.set_ip(address);
    // A port beyond 32 bits' signed range comes out as no valid port.
    endpoint.set_port(static_cast<int32_t>(port));
    endpoint.set_scheme(secured ? ENDPOINT_SCHEME_SECURED : ENDPOINT_SCHEME_UNSECURED);
    return Activate(ticket, server_token, endpoint);
}

ErrorCode AuthSessionServer::Activate(const std::string& ticket, const std::string& server_token,
                                      const EndpointInfo& endpoint)
{
    if (!_session_control || !_session_control->IsActivationRequested())
        return SDK_NOT_ALLOWED;
    if (!CanConnect())
        return SDK_INVALID_STATE;
    if (const ErrorCode refused = SetServiceEndpoint(endpoint))
        return refused;

    q3l_log("QUILL/SESSION/SERVER:auth endpoint configured (%s)", endpoint.ShortDebugString().c_str());
    _session_control->SetServerToken(server_token);
    return Connect([&] {
        pendingSignInType = TICKET_SIGN_IN;
        authTicket = ticket;
    });
}

void AuthSessionServer::SetServerContext(const ServerContext& context)
{
    serverContext = context;
    SetKernelSessionId(serverContext.data().kernel_session_id());
    RequestFactsDump();
}

// Signing in

void AuthSessionServer::StartConnect()
{
    request_context_main.Clear();
    Q3L_ASSERT(auth_state.get_state() == _authorization_state_disconnected);
    Q3L_ASSERT(request_context_main.token().empty());

    if (!HasServiceEndpoint(GetServiceName()))
        return QueueDisconnect(SDK_ENDPOINTS_DISPATCHER_NO_DEFAULT_ENVIRONMENT, "");
    auth_state.set_state(_authorization_state_waiting_for_sign_in_full);
    SetFactRoleContext(Velda::Api::Facts::FACT_ROLE_GAME_SERVER);
    // Studios know this spelling.
    if (pendingSignInType != TICKET_SIGN_IN)
        return QueueDisconnect(SDK_INVALID_PARAMETER, "Unallowed");
    if (authTicket.empty())
        return QueueDisconnect(SDK_INVALID_PARAMETER, "Ticket is empty.");

    SignInVeldaAuthTicketRequest request;
    FillSignInData(*request.mutable_data());
    request.set_velda_auth_ticket(authTicket);

    const auto on_answer = [this, generation = GetGeneration()](const SignInVeldaAuthTicketResponse& response) {
        if (generation == GetGeneration())
            Attempt([&] { OnSignIn(response); });
    };
    Call(*GetServiceChannel(GetServiceName()), AuthorizationApi::SignInVeldaAuthTicket, request, {on_answer, nullptr});
}

void AuthSessionServer::OnSignIn(const SignInVeldaAuthTicketResponse& response)
{
    if (response.endpoints().empty())
        return QueueDisconnect(SDK_NO_SERVICE_ENDPOINT, "No available Endpoints.");
    SetBackendTime(response.date());
    if (!Q3L_ASSERT(auth_state.get_state() == _authorization_state_waiting_for_sign_in_full))
        return;

    // An endpoint that is refused costs only its own service.
    for (const EndpointInfo& endpoint : response.endpoints())
        SetServiceEndpoint(endpoint);

    Q3L_ASSERT(!response.request_context().token().empty());
    request_context_main = response.request_context();
    // The server learns its kernel session id with its server context, which tells the facts.
    ClearKernelSessionId();
    auth_state.set_state(_authorization_state_online);
}

void AuthSessionServer::ResetAuthorization()
{
    AuthSessionBase::ResetAuthorization();
    serverContext.Clear();
    pendingSignInType = NO_SIGN_IN;
    authTicket.clear();
}

} // namespace Quill
