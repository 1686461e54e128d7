// The tool's sign-in, the registration, the polls and the hand-over.

#include "quill_session/quill_auth_session_vdsm.h"

#include "quill_data_types/quill_time.h"
#include "quill_os/quill_clock.h"

namespace Quill {

using namespace Velda::Api::Auth;
using namespace Velda::Api::ServerManagerConfiguration;

AuthSessionVdsm::AuthSessionVdsm(SessionIdentity identity)
    : AuthSessionDispatched(std::move(identity), PLATFORM_SIGN_IN)
{
    // OnSignIn() later looks for an endpoint under this same name and gives up the session when
    // there is none.
    RegisterService(ManagerApi::SERVICE_NAME);
}

ErrorCode AuthSessionVdsm::SetServerSession(ServerActivation activate)
{
    // The first link stays in place when a second is refused. An empty function does not count as
    // a link.
    if (server)
        return SDK_BUSY;
    server = std::move(activate);
    return SUCCESS;
}

ErrorCode AuthSessionVdsm::Connect()
{
    // The tool signs in without a credential, so there is nothing to store for the attempt.
    return AuthSessionBase::Connect([] {});
}

void AuthSessionVdsm::Disconnect()
{
    q3l_log("QUILL/CORE: disconnect vdsm called");
    QueueDisconnect(SUCCESS, "Disconnect called");
}

void AuthSessionVdsm::Update()
{
    // The tick is tested before it is dereferenced; it is empty before the first empty answer and
    // while a poll is on its way.
    const bool is_due = auth_state.get_state() == _authorization_state_online &&
                        !request_context_main.token().empty() && next_poll_tick &&
                        OsGetSignedTickCount() >= *next_poll_tick;
    if (is_due)
        Attempt([this] { Poll(); });
    AuthSessionDispatched::Update();
}

template <class Request, class Response>
void AuthSessionVdsm::CallManager(Method<Request, Response> method, const Request& request,
                                  typename CallRoutines<Response>::OnSuccess on_answer)
{
    Call(Channel(GetServiceEndpoint(ManagerApi::SERVICE_NAME)), method, request, {std::move(on_answer), nullptr});
}

// Signing in and registering

void AuthSessionVdsm::OnLateEnvironmentInfo()
{
    Q3L_ASSERT(auth_state.get_state() == _authorization_state_waiting_for_eds);
}

void AuthSessionVdsm::StartSignIn()
{
    SignInToolRequest request;
    FillServiceVersions(*request.mutable_versions());
    FillTitle(*request.mutable_title());
    CallAuthorization(AuthorizationApi::SignInTool, request,
                      OnAnswer(std::bind_front(&AuthSessionVdsm::OnSignIn, this)));
}

void AuthSessionVdsm::OnSignIn(const SignInToolResponse& response, bool is_current)
{
    if (is_current && response.endpoints().empty())
        return QueueDisconnect(SDK_NO_SERVICE_ENDPOINT, "No available Endpoints.");
    // An outdated answer still sets the clock, even one without endpoints; a current one without
    // endpoints has already left above.
    SetBackendTime(response.date());
    if (!is_current)
    {
        Q3L_ASSERT(auth_state.get_state() == _authorization_state_waiting_for_sign_in_full);
        return;
    }

    // An endpoint that is refused costs only its own service.
    for (const EndpointInfo& endpoint : response.endpoints())
        SetServiceEndpoint(endpoint);

    Q3L_ASSERT(!response.request_context().token().empty());
    // Stored before the registration below, which copies it, as do the polls and the
    // unregistration.
    tool_context = response.tool_context();
    request_context_main = response.request_context();
    // Every later request goes to the manager service.
    if (!HasServiceEndpoint(ManagerApi::SERVICE_NAME))
        return QueueDisconnect(SDK_NO_SERVICE_ENDPOINT, "No available Endpoints.");

    auth_state.set_state(_authorization_state_waiting_for_dsm_id);
    RegisterRequest request;
    *request.mutable_context() = tool_context;
    request.set_version(GetIdentity().build_version);
    CallManager(ManagerApi::Register, request, OnAnswer(std::bind_front(&AuthSessionVdsm::OnRegister, this)));
}

void AuthSessionVdsm::OnRegister(const RegisterResponse& response, bool is_current)
{
    if (!is_current)
    {
        Q3L_ASSERT(auth_state.get_state() == _authorization_state_waiting_for_dsm_id);
        return;
    }

    // Online at once: the session goes ONLINE only if the id is sound.
    auth_state.set_state(_authorization_state_online);
    dsm_id = response.id();
    // SignOut() takes an empty id to mean that nothing is registered, so this disconnect sends no
    // Unregister.
    if (dsm_id.empty())
        return QueueDisconnect(SDK_PARSE_ERROR, "VDSM id received is invalid.");

    q3l_log("QUILL/SESSION/VDSM:vdsm online with id [%s]", dsm_id.c_str());
    // The first poll has to be started here: Update() polls only once a tick is set, and only the
    // answer to a poll sets one.
    Poll();
}

// Polling, and the hand-over

void AuthSessionVdsm::Poll()
{
    // Emptied before the call so that Update() does not send a second poll while this one is
    // unanswered.
    next_poll_tick.reset();
    GetPendingSessionsRequest request;
    *request.mutable_context() = tool_context;
    request.set_server_manager_id(dsm_id);
    CallManager(ManagerApi::GetPendingSessions, request,
                OnAnswer(std::bind_front(&AuthSessionVdsm::OnPendingSessions, this)));
}

/// A pending session is handed over even when its answer comes after the end of its connection: the manager service
/// has given it to this server, and no other will get it.
void AuthSessionVdsm::OnPendingSessions(const GetPendingSessionsResponse& response, bool is_current)
{
    if (response.sessions().empty())
    {
        // An empty answer keeps the loop going: with 5 seconds at tick 20,000, Update() polls
        // again from 25,000. An outdated one sets no tick, so it cannot restart the polling of a
        // connection that has ended.
        if (is_current)
            next_poll_tick = SaturatingAdd(OsGetSignedTickCount(), SecondsToMs(response.refresh_after_seconds()));
        return;
    }

    // Comes before the hand-over and does not depend on it: the session ends whether or not a
    // server is linked and whatever the activation answers.
    QueueDisconnect(SUCCESS, "Session received.");
    if (!server)
    {
        q3l_log("QUILL/SESSION/VDSM,ERROR:quill_server_activate_internal no server selected");
        return;
    }
    // The others are neither used nor rejected.
    const auto& pending = response.sessions(0);
    // The arguments are borrowed from the response, so the linked function must copy what it keeps
    // beyond this call. Its code is only logged, and no further poll is scheduled.
    const ErrorCode activated = server(pending.velda_auth_ticket(), pending.server_token(), pending.auth_endpoint());
    q3l_log("QUILL/SESSION/VDSM:quill_server_activate_internal [%d]", static_cast<int>(activated));
}

// Signing out

void AuthSessionVdsm::SignOut()
{
    // The id shows that a registration exists. This must run before ResetAuthorization(), which
    // clears both the id and the context sent here.
    if (dsm_id.empty())
        return;

    UnregisterRequest request;
    *request.mutable_context() = tool_context;
    request.set_id(dsm_id);
    CallManager(ManagerApi::Unregister, request, nullptr);
}

void AuthSessionVdsm::ResetAuthorization()
{
    // The linked server is not reset, so a later Connect() can hand over to it without a new link,
    // and SetServerSession() goes on answering SDK_BUSY.
    AuthSessionDispatched::ResetAuthorization();
    tool_context.Clear();
    dsm_id.clear();
    next_poll_tick.reset();
}

} // namespace Quill
