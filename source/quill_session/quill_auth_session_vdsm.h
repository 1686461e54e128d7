// The development server manager session. It signs in as a tool with the title alone, registers with the manager
// service, and polls it for a pending game session; it hands the first one to the game server's session and ends
// itself, unregistering on the way out.

#pragma once

#include "ServerManagerConfiguration/DevDSMConfigurationService.stub.h"
#include "quill_session/quill_auth_session_dispatched.h"

#include <functional>
#include <optional>
#include <string>

namespace Quill {

class AuthSessionVdsm final : public AuthSessionDispatched
{
public:
    /// Activates the game server's session with what a pending session holds, and answers with the activation's code.
    using ServerActivation =
        std::function<ErrorCode(const std::string& ticket, const std::string& server_token, const EndpointInfo& auth)>;

    explicit AuthSessionVdsm(SessionIdentity identity);

    /// Links the game server's session. SDK_BUSY when one is linked already.
    ErrorCode SetServerSession(ServerActivation activate);

    /// The sign-in starts with the next frame.
    ErrorCode Connect();
    void Disconnect() override;
    void Update() override;

private:
    using ToolContext = Velda::Api::Infrastructure::Context::ToolContext;
    using ManagerApi = Velda::Api::ServerManagerConfiguration::DevDSMConfigurationApi;

    void OnLateEnvironmentInfo() override;
    void StartSignIn() override;
    void OnSignIn(const Velda::Api::Auth::SignInToolResponse& response, bool is_current);
    void OnRegister(const Velda::Api::ServerManagerConfiguration::RegisterResponse& response, bool is_current);
    void Poll();
    void OnPendingSessions(const Velda::Api::ServerManagerConfiguration::GetPendingSessionsResponse& response,
                           bool is_current);
    void SignOut() override;
    void ResetAuthorization() override;

    /// Calls the manager service, whose endpoint the sign-in has stored.
    template <class Request, class Response>
    void CallManager(Method<Request, Response> method, const Request& request,
                     typename CallRoutines<Response>::OnSuccess on_answer);

    ToolContext tool_context;
    /// Under which the manager is registered; empty while it is not.
    std::string dsm_id;
    /// None while no poll is due, which is also while one is on its way.
    std::optional<int64_t> next_poll_tick;
    ServerActivation server;
};

} // namespace Quill
