// The session's state machine, its endpoints and versions, and its reaction to failed calls.

#include "quill_session/quill_auth_session_base.h"

#include "Options.pb.h"
#include "http_client/http_request_grpc.h"
#include "quill_facts/quill_facts.h"
#include "quill_os/quill_validators.h"

#include <algorithm>

namespace Quill {

using namespace Velda::Api::Facts;
using namespace Velda::Api::Infrastructure::Errors;
using Velda::Api::Infrastructure::ServiceVersion;

namespace {

/// The spelling that the assertion lines have.
using VELDA5_ERROR_CODE = ErrorCode;

constexpr std::string_view PLUGIN_PREFIX = "Velda.Plugins.Api.";
constexpr std::size_t VISUAL_ALIAS_LENGTH = 5;

} // namespace

AuthSessionBase::AuthSessionBase(SessionIdentity identity, std::string_view service_name)
    : _identity(std::move(identity)), _service_name(service_name)
{
    RegisterService(service_name);
}

ErrorCode AuthSessionBase::Initialize(const EndpointConfig& /*dispatcher*/)
{
    RegisterComponent({.connect_callback = [this] { Attempt([this] { StartConnect(); }); },
                       .disconnect_callback = [this] { DisconnectServices(); },
                       .get_state_callback = [this] { return GetAuthorizationConnectionState(); },
                       .component_name = _service_name.data(),
                       .component_type = _q3l_session_component_type_mission_critical});
    return SUCCESS;
}

void AuthSessionBase::Update()
{
    UpdateComponents();
}

void AuthSessionBase::Term() noexcept
{
    ResetAuthorization();
    stateListeners.clear();
    components = {};
    authStateDesired = false;
    sessionConnectionState = VELDA5_SERVICE_STATE::OFFLINE;
}

// Services and their endpoints

void AuthSessionBase::RegisterService(std::string_view name)
{
    registeredServices.emplace(name);
}

ErrorCode AuthSessionBase::AddPluginVersion(const std::string& name, uint32_t major, uint32_t minor)
{
    if (!name.starts_with(PLUGIN_PREFIX))
        return SDK_INVALID_PARAMETER;

    ServiceIdentity& plugin = pluginVersions[name];
    plugin.set_name(name);
    plugin.mutable_version()->set_major(static_cast<int32_t>(major));
    plugin.mutable_version()->set_minor(static_cast<int32_t>(minor));
    return SUCCESS;
}

const ServiceVersion* AuthSessionBase::GetServiceVersion(const std::string& name)
{
    const auto* service = google::protobuf::DescriptorPool::generated_pool()->FindServiceByName(name);
    return service ? &service->options().GetExtension(Velda::Api::Infrastructure::service).version() : nullptr;
}

void AuthSessionBase::FillServiceVersions(google::protobuf::RepeatedPtrField<ServiceIdentity>& versions) const
{
    for (const std::string& name : registeredServices)
    {
        if (const ServiceVersion* version = GetServiceVersion(name))
        {
            ServiceIdentity& service = *versions.Add();
            service.set_name(name);
            *service.mutable_version() = *version;
        }
    }
    for (const auto& [name, plugin] : pluginVersions)
        *versions.Add() = plugin;
}

void AuthSessionBase::FillTitle(Velda::Api::EndpointDispatcher::TitleIdentity& title) const
{
    title.set_title_id(_identity.title_id);
    title.set_title_secret(_identity.title_secret);
}

void AuthSessionBase::FillSignInData(Velda::Api::Auth::SignInData& data) const
{
    FillTitle(*data.mutable_title());
    FillServiceVersions(*data.mutable_versions());
    data.set_build_version(_identity.build_version);
    data.set_build_platform(static_cast<Velda::Api::Auth::Platform>(OsGetPlatform()));
    // The backend gets this as a message that is present and empty.
    data.mutable_runtime_platform();
}

ErrorCode AuthSessionBase::SetServiceEndpoint(const EndpointInfo& endpoint)
{
    // A plugin's address enters no URL of ours. It goes to the game as it is written.
    const bool is_plugin = endpoint.name().starts_with(PLUGIN_PREFIX);
    const bool has_host = is_plugin ? q3l_is_valid_id(endpoint.ip()) : IsValidHost(endpoint.ip());
    if (!has_host || !q3l_is_valid_port(static_cast<uint32_t>(endpoint.port())))
        return SDK_NO_SERVICE_ENDPOINT;

    serviceEndpoints.insert_or_assign(endpoint.name(), endpoint);
    return SUCCESS;
}

const EndpointInfo& AuthSessionBase::GetServiceEndpoint(std::string_view name) const
{
    const auto found = serviceEndpoints.find(name);
    return found != serviceEndpoints.end() ? found->second : EndpointInfo::default_instance();
}

std::optional<Channel> AuthSessionBase::GetServiceChannel(std::string_view name) const
{
    return HasServiceEndpoint(name) ? std::optional(Channel(GetServiceEndpoint(name))) : std::nullopt;
}

// The sign-in component

SessionComponentState AuthSessionBase::GetAuthorizationConnectionState() const
{
    switch (auth_state.get_state())
    {
    case _authorization_state_disconnected:
        return SessionComponentState::OFFLINE;
    case _authorization_state_online:
        return SessionComponentState::ONLINE;
    default:
        return SessionComponentState::BUSY;
    }
}

void AuthSessionBase::Attempt(const std::function<void()>& step)
{
    try
    {
        step();
    }
    catch (const std::exception&)
    {
        const Error error = OutOfMemory();
        QueueDisconnect(error.code, error.text);
    }
}

void AuthSessionBase::SetKernelSessionId(const std::string& id)
{
    kernel_session_id = id;
    kernel_session_id_visual_alias = id.substr(0, VISUAL_ALIAS_LENGTH);
    SetFactContext(CONTEXT_VALUE_KERNEL_SESSION_ID, kernel_session_id);
    SetFactContext(CONTEXT_VALUE_KSIVA, kernel_session_id_visual_alias);
}

void AuthSessionBase::ClearKernelSessionId()
{
    kernel_session_id.clear();
    kernel_session_id_visual_alias.clear();
}

void AuthSessionBase::DisconnectServices()
{
    BestEffort([this] { SignOut(); });
    ResetAuthorization();
}

void AuthSessionBase::ResetAuthorization()
{
    ++_generation;
    auth_state.set_state(_authorization_state_disconnected);
    request_context_main.Clear();
}

// Connecting and disconnecting

bool AuthSessionBase::CanConnect() const
{
    return !authStateDesired && GetAuthorizationConnectionState() == SessionComponentState::OFFLINE;
}

ErrorCode AuthSessionBase::Connect(const std::function<void()>& store_credentials)
{
    if (!CanConnect())
        return SDK_INVALID_STATE;

    store_credentials();
    authStateDesired = true;
    // Or the end of the last connection, a frame ago, would be taken for the loss of this one.
    authStateLastFrame = false;
    SetConnectionState(VELDA5_SERVICE_STATE::CONNECTING);
    return SUCCESS;
}

void AuthSessionBase::QueueDisconnect(uint32_t code, std::string message)
{
    if (!authStateDesired)
        return;

    if (code != SUCCESS)
        q3l_log(
            "QUILL/SESSION,ERROR,ERRORTAG=session_disconnect:session disconnect queued. Error code (%d) and error message (%s)",
            static_cast<int>(code), message.c_str());
    else
        q3l_log("QUILL/SESSION:session disconnect queued. Message (%s)", message.c_str());
    disconnectCode = code;
    disconnectMessage = std::move(message);
    authStateDesired = false;
}

void AuthSessionBase::RegisterComponent(component_definition component_definition)
{
    bool is_whole = Q3L_ASSERT(component_definition.connect_callback);
    is_whole &= Q3L_ASSERT(component_definition.disconnect_callback);
    is_whole &= Q3L_ASSERT(component_definition.get_state_callback);
    is_whole &= Q3L_ASSERT(component_definition.component_name);
    is_whole &= Q3L_ASSERT(component_definition.component_type != _q3l_session_component_type_none);
    Q3L_ASSERT(authStateLastFrame == false);
    Q3L_ASSERT(authStateDesiredLastFrame == false);

    const auto record =
        std::ranges::find(components, _q3l_session_component_type_none, &Quill::component_definition::component_type);
    if (record == components.end())
        Q3L_ASSERT(false);
    else if (is_whole)
        *record = std::move(component_definition);
}

void AuthSessionBase::UpdateComponents()
{
    const bool online = AreCriticalComponentsOnline();
    const bool was_online = std::exchange(authStateLastFrame, online);
    if (authStateDesired && online && !was_online)
        SetConnectionState(VELDA5_SERVICE_STATE::ONLINE);
    else if (authStateDesired && !online && was_online)
    {
        authStateDesired = false;
        disconnectCode = SDK_INTERNAL_ERROR;
        disconnectMessage = "Mission critical components offline.";
    }

    if (!authStateDesired)
        CarryOutDisconnect();
    authStateDesiredLastFrame = authStateDesired;
    ReconcileComponents(online);
}

bool AuthSessionBase::AreCriticalComponentsOnline() const
{
    bool any = false;
    for (const component_definition& component : components)
    {
        if (component.component_type != _q3l_session_component_type_mission_critical)
            continue;
        if (component.get_state_callback() != SessionComponentState::ONLINE)
            return false;
        any = true;
    }
    return any;
}

bool AuthSessionBase::IsDisconnectQueued() const
{
    return !authStateDesired && (sessionConnectionState == VELDA5_SERVICE_STATE::CONNECTING ||
                                 sessionConnectionState == VELDA5_SERVICE_STATE::ONLINE);
}

void AuthSessionBase::CarryOutDisconnect()
{
    // The reason is told by this frame alone: an OFFLINE that comes later has none.
    const uint32_t code = std::exchange(disconnectCode, SUCCESS);
    const std::string message = std::exchange(disconnectMessage, {});

    if (IsDisconnectQueued())
    {
        if (code != SUCCESS)
            q3l_log(
                "QUILL/SESSION,ERROR,ERRORTAG=session_disconnect:session disconnected. Error code (%d) and error message (%s)",
                static_cast<int>(code), message.c_str());
        else
            q3l_log("QUILL/SESSION:session disconnected with message (%s)", message.c_str());
        q3l_log("QUILL/SESSION:SESSION_SHUTDOWN");
        // The last moment at which this session can still upload.
        BestEffort(ForceFactsDump);
        SetConnectionState(VELDA5_SERVICE_STATE::DISCONNECTING, code, message);
    }

    if (sessionConnectionState == VELDA5_SERVICE_STATE::DISCONNECTING &&
        GetAuthorizationConnectionState() == SessionComponentState::OFFLINE && !RequestTable::HasPending())
        SetConnectionState(VELDA5_SERVICE_STATE::OFFLINE, code, message);
}

void AuthSessionBase::ReconcileComponents(bool critical_components_online)
{
    // A disconnect that a component's callback asks for on the way reaches the components after it in this frame,
    // and is announced in the next one.
    for (const component_definition& component : components)
    {
        if (component.component_type == _q3l_session_component_type_none)
            continue;

        const bool is_critical = component.component_type == _q3l_session_component_type_mission_critical;
        const bool wanted = authStateDesired && (is_critical || critical_components_online);
        const SessionComponentState state = component.get_state_callback();
        if (wanted && state == SessionComponentState::OFFLINE)
            BestEffort(component.connect_callback);
        else if (!wanted && (state == SessionComponentState::ONLINE || state == SessionComponentState::BUSY))
            BestEffort(component.disconnect_callback);
    }
}

// Telling of the state

void AuthSessionBase::AddStateListener(const std::string& name, StateListener listener)
{
    stateListeners.insert_or_assign(name, std::move(listener));
}

void AuthSessionBase::RemoveStateListener(const std::string& name)
{
    stateListeners.erase(name);
}

void AuthSessionBase::SetConnectionState(VELDA5_SERVICE_STATE state, uint32_t code, const std::string& message)
{
    if (state == sessionConnectionState)
        return;
    if (code != SUCCESS)
        q3l_log(
            "QUILL/CORE,ERROR,ERRORTAG=state_change:Backend session state changed with error code [%d] and message '%s'",
            static_cast<int>(code), message.c_str());

    // A new connection need not wait for the last one's calls, but the game still sees that one end.
    const bool reconnects =
        state == VELDA5_SERVICE_STATE::CONNECTING && sessionConnectionState == VELDA5_SERVICE_STATE::DISCONNECTING;
    if (reconnects && !TellGame(VELDA5_SERVICE_STATE::OFFLINE, code, message))
        return;

    CheckTransition(state, code);
    if (state == VELDA5_SERVICE_STATE::DISCONNECTING)
        q3l_log("QUILL/CORE:Backend session disconnected with code (%d) and message (%s)", static_cast<int>(code),
                message.c_str());
    TellGame(state, code, message);

    // When a callback has moved the session on, the listeners have heard of that already. They come and go only with
    // their components, so the map stays as it is.
    for (const auto& listener : stateListeners)
    {
        if (state == sessionConnectionState)
            BestEffort([&] { listener.second(state); });
    }
}

void AuthSessionBase::CheckTransition(VELDA5_SERVICE_STATE state, uint32_t code) const
{
    switch (state)
    {
    case VELDA5_SERVICE_STATE::OFFLINE:
        Q3L_ASSERT(sessionConnectionState == VELDA5_SERVICE_STATE::DISCONNECTING);
        break;
    case VELDA5_SERVICE_STATE::CONNECTING:
        Q3L_ASSERT(sessionConnectionState == VELDA5_SERVICE_STATE::OFFLINE);
        Q3L_ASSERT(code == VELDA5_ERROR_CODE::SUCCESS);
        break;
    case VELDA5_SERVICE_STATE::ONLINE:
        Q3L_ASSERT(sessionConnectionState == VELDA5_SERVICE_STATE::CONNECTING);
        Q3L_ASSERT(code == VELDA5_ERROR_CODE::SUCCESS);
        break;
    case VELDA5_SERVICE_STATE::DISCONNECTING:
        Q3L_ASSERT((sessionConnectionState == VELDA5_SERVICE_STATE::OFFLINE) ||
                   (sessionConnectionState == VELDA5_SERVICE_STATE::CONNECTING) ||
                   (sessionConnectionState == VELDA5_SERVICE_STATE::ONLINE));
        break;
    }
}

/// Enters the state. False if the game's callback has left it again.
bool AuthSessionBase::TellGame(VELDA5_SERVICE_STATE state, uint32_t code, const std::string& message)
{
    sessionConnectionState = state;
    if (stateChangeCallback)
        BestEffort([&] { stateChangeCallback(state, code, message.c_str()); });
    return state == sessionConnectionState;
}

// Failed calls

CallOrigin AuthSessionBase::MakeCallOrigin(const CallOptions& options)
{
    const std::string_view name = options.error_name.empty() ? _service_name : options.error_name;
    auto report_error = [this, name, force = options.force, generation = _generation](const dsDEFER_ERROR& error) {
        if (generation == _generation)
            OnRequestError(name, force, error.code, error.text);
    };
    return {{request_context_main.token()}, std::move(report_error)};
}

void AuthSessionBase::OnRequestError(std::string_view component_name, bool force, uint32_t code,
                                     const std::string& message)
{
    const std::string name(component_name);
    const ErrorCategory category = GetErrorCategory(code);
    if (category == ERROR_CATEGORY_NONE)
    {
        q3l_log("QUILL/SESSION,WARNING,WARNINGTAG=error_category: [%s]->[%s]", name.c_str(), message.c_str());
        return;
    }

    const std::string text = '[' + name + "]->[" + message + ']';
    if (category == ERROR_CATEGORY_TERMINAL)
        return QueueDisconnect(code, text);
    if (!force && category != ERROR_CATEGORY_FATAL)
        return;

    const auto component = std::ranges::find_if(components, [&](const component_definition& each) {
        return each.component_name && each.component_name == component_name;
    });
    if (component == components.end())
        return;
    if (component->component_type == _q3l_session_component_type_mission_critical)
        return QueueDisconnect(code, text);

    q3l_log(
        "QUILL/SESSION,ERROR,ERRORTAG=disconnect_component: component %s disconnected. Error code (%d) and error message (%s)",
        name.c_str(), static_cast<int>(code), text.c_str());
    component->disconnect_callback();
    RequestRefresh();
}

} // namespace Quill
