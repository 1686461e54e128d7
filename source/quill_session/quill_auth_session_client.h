// The session of one player of a game client: the platform's sign-in, and the components of the player's services.

#pragma once

#include "quill_os/quill_memory.h"
#include "quill_session/quill_auth_session_user.h"

namespace Quill {

class AbstractDataInterface;
class AbstractDataService;
class ChallengesService;
class ClientPushComponent;
class DiagnosticsService;
class EconomyService;
class FactsService;
class GameConfigurationComponent;
class LeaderboardsService;
class PresenceService;
class RatingService;
class SessionControlService;
class SignalingComponent;
class TelemetrySender;
class UserInterface;
class UserService;
class UserReportsInterface;
class UserReportsService;
class VixTournamentsInterface;
class VixTournamentsService;

class AuthSessionClient final : public AuthSessionUser
{
public:
    explicit AuthSessionClient(SessionIdentity identity);
    ~AuthSessionClient() override;

    ErrorCode Initialize(const EndpointConfig& dispatcher) override;
    void Update() override;
    void Term() noexcept override;

    /// The components exist from Initialize() to Term(), which is as long as the game can reach the session.
    AbstractDataInterface& GetAbstractData();
    RatingService& GetRatings() { return *_ratings; }
    LeaderboardsService& GetLeaderboards() { return *_leaderboards; }
    ChallengesService& GetChallenges() { return *_challenges; }
    SessionControlService& GetSessionControl() { return *_session_control; }
    /// Where the components that receive pushed updates register.
    ClientPushComponent& GetPush() { return *_push; }
    PresenceService& GetPresence() { return *_presence; }
    EconomyService& GetEconomy() { return *_economy; }
    SignalingComponent& GetSignaling() { return *_signaling; }
    UserInterface& GetUser();
    UserReportsInterface& GetUserReports();
    VixTournamentsInterface& GetVixTournaments();
    /// Also for the components whose requests carry the configuration context.
    GameConfigurationComponent& GetGameConfiguration() { return *_game_configuration; }

private:
    void DisconnectServices() override;

    // Destroyed in the reverse order: the push component last, as the receivers depend on it.
    Owned<ClientPushComponent> _push;
    /// Outlives the components that carry its context.
    Owned<GameConfigurationComponent> _game_configuration;
    Owned<SignalingComponent> _signaling;
    Owned<UserService> _user;
    Owned<UserReportsService> _user_reports;
    Owned<ChallengesService> _challenges;
    Owned<RatingService> _ratings;
    Owned<LeaderboardsService> _leaderboards;
    Owned<VixTournamentsService> _vix_tournaments;
    Owned<AbstractDataService> _abstract_data;
    Owned<EconomyService> _economy;
    Owned<PresenceService> _presence;
    Owned<SessionControlService> _session_control;
    Owned<FactsService> _facts;
    Owned<TelemetrySender> _telemetry;
    Owned<DiagnosticsService> _diagnostics;
};

} // namespace Quill
