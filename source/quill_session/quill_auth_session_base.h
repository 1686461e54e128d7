// What every kind of session shares: the state that the game sees, the endpoints and the token that sign-in yields, the
// components that are connected frame by frame, and the reaction to a failed call. It knows no service family.
//
// Everything here runs on the game's thread. A callback may call back into the session.

#pragma once

#include "Auth/AuthorizationContracts.pb.h"
#include "http_client/unary_call.h"
#include "quill_data_types/quill_error.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

/// What the game holds of a session: only its address.
struct velda5_session
{};

namespace Quill {

using Velda::Api::EndpointDispatcher::EndpointInfo;
using Velda::Api::EndpointDispatcher::ServiceIdentity;

/// The numbers are those of the public header.
enum class VELDA5_SERVICE_STATE : uint32_t
{
    OFFLINE = 0,
    CONNECTING = 1,
    ONLINE = 2,
    DISCONNECTING = 3,
};

enum class SessionComponentState
{
    OFFLINE,
    ONLINE,
    BUSY,
    DISCONNECTING,
};

enum SessionComponentType
{
    _q3l_session_component_type_none,
    /// The session is online while all of these are, and ends with any of them.
    _q3l_session_component_type_mission_critical,
    /// Connected once the session is online.
    _q3l_session_component_type_optional,
};

struct component_definition
{
    /// Called in every frame in which the component is wanted and offline.
    std::function<void()> connect_callback;
    std::function<void()> disconnect_callback;
    std::function<SessionComponentState()> get_state_callback;
    /// A constant.
    const char* component_name = nullptr;
    SessionComponentType component_type = _q3l_session_component_type_none;
};

/// Who is asking, as the backend is told at sign-in.
struct SessionIdentity
{
    std::string title_id;
    std::string title_secret;
    std::string build_version;
    /// That of velda5_environment.
    uint8_t environment_flag = 0;
};

/// The operations that the game has on every kind of session.
class SessionApi : public velda5_session
{
public:
    virtual void Disconnect() = 0;
    virtual VELDA5_SERVICE_STATE GetConnectionState() const = 0;
    /// Empty before the first sign-in.
    virtual const std::string& GetKernelSessionIdString() const = 0;
    virtual const std::string& GetKernelSessionIdVisualAlias() const = 0;

protected:
    ~SessionApi() = default;
};

class AuthSessionBase : public SessionApi
{
public:
    using StateChangeCallback = std::function<void(VELDA5_SERVICE_STATE state, uint32_t code, const char* message)>;
    using StateListener = std::function<void(VELDA5_SERVICE_STATE state)>;

    virtual ~AuthSessionBase() = default;
    AuthSessionBase(const AuthSessionBase&) = delete;
    AuthSessionBase& operator=(const AuthSessionBase&) = delete;

    // For the frame

    /// Refuses a name that is no plugin's.
    ErrorCode AddPluginVersion(const std::string& name, uint32_t major, uint32_t minor);
    void SetStateChangeCallback(StateChangeCallback callback) { stateChangeCallback = std::move(callback); }

    /// A kind creates its components and calls this last, so that the sign-in is the last component of each frame.
    virtual ErrorCode Initialize(const EndpointConfig& dispatcher);
    /// A kind does its own work and calls this last.
    virtual void Update();
    /// A kind ends its components and calls this last. Only the destructor follows.
    virtual void Term() noexcept;

    /// Carried out by the next frame, or by this one if the ONLINE callback asks. Does nothing unless a connection is
    /// wanted, so the first reason stands.
    void QueueDisconnect(uint32_t code, std::string message);

    VELDA5_SERVICE_STATE GetConnectionState() const final { return sessionConnectionState; }
    const std::string& GetKernelSessionIdString() const final { return kernel_session_id; }
    const std::string& GetKernelSessionIdVisualAlias() const final { return kernel_session_id_visual_alias; }

    // For the components

    /// Has the sign-in announce the service's version.
    void RegisterService(std::string_view name);
    /// Only before the first connection. Each frame visits the components in the order of their registration.
    void RegisterComponent(component_definition component_definition);

    /// Listeners are told after the game, in the order of their names.
    void AddStateListener(const std::string& name, StateListener listener);
    void RemoveStateListener(const std::string& name);

    const SessionIdentity& GetIdentity() const { return _identity; }

    /// The bearer token of the session's calls, a credential; empty while the session has none.
    const std::string& GetRequestToken() const { return request_context_main.token(); }

    /// The empty message when there is none.
    const EndpointInfo& GetServiceEndpoint(std::string_view name) const;
    std::optional<Channel> GetServiceChannel(std::string_view name) const;

    /// StartCall() with the session's token. A failure reaches OnRequestError() before it reaches the routine, unless
    /// the connection for which the call was made has ended by then.
    template <class Request, class Response>
    CallTag Call(const Channel& channel, Method<Request, Response> method, const Request& request,
                 std::type_identity_t<CallRoutines<Response>> routines, const CallOptions& options = {})
    {
        return StartCall(channel, method, request, std::move(routines), MakeCallOrigin(options), options);
    }

    /// Decides by the code's category whether a failure costs nothing, the component, or the session.
    void OnRequestError(std::string_view component_name, bool force, uint32_t code, const std::string& message);

protected:
    enum AuthorizationState
    {
        _authorization_state_disconnected,
        _authorization_state_waiting_for_eds,
        _authorization_state_waiting_for_sign_in_full,
        /// A development server manager waits for the id under which it is registered.
        _authorization_state_waiting_for_dsm_id,
        _authorization_state_online,
    };

    class AuthorizationProgress
    {
    public:
        AuthorizationState get_state() const { return _state; }
        void set_state(AuthorizationState state) { _state = state; }

    private:
        AuthorizationState _state = _authorization_state_disconnected;
    };

    /// `service_name`, a constant, is that of the authorization service and of the sign-in component.
    AuthSessionBase(SessionIdentity identity, std::string_view service_name);

    // The sign-in component, which each kind fills in

    virtual void StartConnect() = 0;
    /// Signs out and resets the sign-in.
    virtual void DisconnectServices();
    virtual void SignOut() {}
    /// Forgets the connection, and with it every answer that is still on its way. A kind adds its own state.
    virtual void ResetAuthorization();
    /// Asks for a new token soon.
    virtual void RequestRefresh() {}

    std::string_view GetServiceName() const { return _service_name; }
    SessionComponentState GetAuthorizationConnectionState() const;

    /// Changes nothing, and answers SDK_INVALID_STATE, unless CanConnect(). Otherwise `store_credentials` runs, before
    /// the game hears of the change and can call in again.
    ErrorCode Connect(const std::function<void()>& store_credentials);
    /// No connection is wanted, and the sign-in is offline.
    bool CanConnect() const;

    /// Runs a step of the sign-in. One that runs out of memory ends the connection, which would otherwise hang.
    void Attempt(const std::function<void()>& step);

    /// A routine compares this with what it was when its call was made, to drop an answer to an earlier connection.
    uint64_t GetGeneration() const { return _generation; }

    /// Refuses an endpoint without a valid host and port. Otherwise it replaces any other of its name.
    ErrorCode SetServiceEndpoint(const EndpointInfo& endpoint);
    bool HasServiceEndpoint(std::string_view name) const { return serviceEndpoints.contains(name); }

    /// The version that the service's contract declares; null for a name that no contract has.
    static const Velda::Api::Infrastructure::ServiceVersion* GetServiceVersion(const std::string& name);
    /// The registered services, then the plugins.
    void FillServiceVersions(google::protobuf::RepeatedPtrField<ServiceIdentity>& versions) const;
    void FillTitle(Velda::Api::EndpointDispatcher::TitleIdentity& title) const;
    void FillSignInData(Velda::Api::Auth::SignInData& data) const;

    /// Also sets the alias, and the facts' contexts of both.
    void SetKernelSessionId(const std::string& id);
    /// Empties the id and its alias, and leaves the facts' contexts as they are.
    void ClearKernelSessionId();

    AuthorizationProgress auth_state;
    /// Its token is the bearer token of every call.
    Velda::Api::Auth::VeldaRequestContext request_context_main;

private:
    static constexpr std::size_t MAX_COMPONENTS = 16;

    CallOrigin MakeCallOrigin(const CallOptions& options);

    void UpdateComponents();
    bool AreCriticalComponentsOnline() const;
    bool IsDisconnectQueued() const;
    void CarryOutDisconnect();
    void ReconcileComponents(bool critical_components_online);

    void SetConnectionState(VELDA5_SERVICE_STATE state, uint32_t code = SUCCESS, const std::string& message = {});
    void CheckTransition(VELDA5_SERVICE_STATE state, uint32_t code) const;
    bool TellGame(VELDA5_SERVICE_STATE state, uint32_t code, const std::string& message);

    const SessionIdentity _identity;
    const std::string_view _service_name;
    uint64_t _generation = 0;

    std::string kernel_session_id;
    std::string kernel_session_id_visual_alias;

    std::set<std::string, std::less<>> registeredServices;
    std::map<std::string, ServiceIdentity> pluginVersions;
    /// They outlast a disconnect.
    std::map<std::string, EndpointInfo, std::less<>> serviceEndpoints;

    /// A connection is wanted.
    bool authStateDesired = false;
    bool authStateDesiredLastFrame = false;
    /// In the last frame, every mission-critical component was online.
    bool authStateLastFrame = false;
    uint32_t disconnectCode = SUCCESS;
    std::string disconnectMessage;

    std::array<component_definition, MAX_COMPONENTS> components;

    VELDA5_SERVICE_STATE sessionConnectionState = VELDA5_SERVICE_STATE::OFFLINE;
    StateChangeCallback stateChangeCallback;
    std::map<std::string, StateListener> stateListeners;
};

} // namespace Quill
