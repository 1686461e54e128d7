// The session of a game's dedicated server. It asks no dispatcher: the authorization endpoint, the sign-in ticket and
// the server token are handed in from outside, by the game or by a server manager, once the game has asked for its
// game session's activation. The server's identity for every later request comes with the activation's answer.

#pragma once

#include "Auth/AuthorizationContracts.pb.h"
#include "Context/ServerContext.pb.h"
#include "quill_os/quill_memory.h"
#include "quill_session/quill_auth_session_base.h"

#include <cstdint>
#include <string>

namespace Quill {

using Velda::Api::Infrastructure::Context::ServerContext;

class AbstractDataServerInterface;
class ServerAbstractDataService;
class ServerChallengesService;
class ServerDiagnosticsService;
class ServerFactsService;
class ServerLeaderboardsService;
class ServerPushComponent;
class ServerRatingService;
class SessionControlServerService;
class SignalingComponent;

class AuthSessionServer final : public AuthSessionBase
{
public:
    explicit AuthSessionServer(SessionIdentity identity);
    ~AuthSessionServer() override;

    ErrorCode Initialize(const EndpointConfig& dispatcher) override;
    void Update() override;
    void Term() noexcept override;
    void Disconnect() override;

    /// Activate() with the authorization endpoint at `address` and `port`.
    ErrorCode ConfigureAuthEndpoint(const std::string& ticket, const std::string& server_token,
                                    const std::string& address, uint32_t port, bool secured);
    /// Stores the endpoint, hands the token to session control and starts the sign-in with the ticket.
    ///
    /// @retval SDK_NOT_ALLOWED          Session control has not been asked for an activation.
    /// @retval SDK_INVALID_STATE        A connection is wanted or the sign-in is not offline. Nothing is stored, so the
    ///                                  running sign-in keeps its own endpoint, token and ticket together.
    /// @retval SDK_NO_SERVICE_ENDPOINT  The endpoint has no valid host and port.
    ErrorCode Activate(const std::string& ticket, const std::string& server_token, const EndpointInfo& endpoint);

    /// Carried by every request of the server's components. Empty until the activation's answer.
    const ServerContext& GetServerContext() const { return serverContext; }
    /// Also takes its kernel session id, or empties the session's.
    void SetServerContext(const ServerContext& context);

    /// The components exist from Initialize() to Term(), which is as long as the game can reach the session.
    SessionControlServerService& GetSessionControl() { return *_session_control; }
    AbstractDataServerInterface& GetAbstractData();
    ServerRatingService& GetRatings() { return *_ratings; }
    ServerLeaderboardsService& GetLeaderboards() { return *_leaderboards; }
    ServerChallengesService& GetChallenges() { return *_challenges; }
    SignalingComponent& GetSignaling() { return *_signaling; }

private:
    enum PendingSignInType : uint32_t
    {
        NO_SIGN_IN,
        TICKET_SIGN_IN,
    };

    void StartConnect() final;
    void OnSignIn(const Velda::Api::Auth::SignInVeldaAuthTicketResponse& response);
    void ResetAuthorization() final;
    void DisconnectServices() override;

    PendingSignInType pendingSignInType = NO_SIGN_IN;
    std::string authTicket;
    ServerContext serverContext;

    /// First, as the receivers depend on it.
    Owned<ServerPushComponent> _push;
    /// Ends before the push component, which it leaves.
    Owned<SignalingComponent> _signaling;
    Owned<SessionControlServerService> _session_control;
    Owned<ServerAbstractDataService> _abstract_data;
    Owned<ServerRatingService> _ratings;
    Owned<ServerLeaderboardsService> _leaderboards;
    Owned<ServerChallengesService> _challenges;
    Owned<ServerFactsService> _facts;
    Owned<ServerDiagnosticsService> _diagnostics;
};

} // namespace Quill
