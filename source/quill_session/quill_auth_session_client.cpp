// The order in which the client's components are made and ended.

#include "quill_session/quill_auth_session_client.h"

#include "quill_session/component_abstract_data/quill_session_component_abstract_data.h"
#include "quill_session/component_challenges/quill_session_component_challenges.h"
#include "quill_session/component_diagnostics/quill_session_component_diagnostics.h"
#include "quill_session/component_economy/quill_session_component_economy.h"
#include "quill_session/component_facts/quill_session_component_facts.h"
#include "quill_session/component_game_configuration/quill_session_component_game_configuration.h"
#include "quill_session/component_leaderboards/quill_session_component_leaderboards.h"
#include "quill_session/component_presence/quill_session_component_presence.h"
#include "quill_session/component_ratings/quill_session_component_ratings.h"
#include "quill_session/component_session_control/quill_session_component_session_control.h"
#include "quill_session/component_telemetry/quill_session_component_telemetry.h"
#include "quill_session/component_user/quill_session_component_user.h"
#include "quill_session/component_user_reports/quill_session_component_user_reports.h"
#include "quill_session/component_vix_tournaments/quill_session_component_vix_tournaments.h"
#include "quill_session/quill_session_component_push.h"
#include "quill_signaling/quill_signaling.h"

namespace Quill {

AuthSessionClient::AuthSessionClient(SessionIdentity identity) : AuthSessionUser(std::move(identity), PLATFORM_SIGN_IN)
{}

AuthSessionClient::~AuthSessionClient() = default;

ErrorCode AuthSessionClient::Initialize(const EndpointConfig& dispatcher)
{
    // A session that is refused leaves nothing behind, not even a push stream in the registry.
    if (!IsValidDispatcher(dispatcher))
        return SDK_NO_SERVICE_ENDPOINT;

    // The order of the components that register is the order in which each frame visits them.
    _push = MakeOwned<ClientPushComponent>(*this);
    _push->Initialize();
    _game_configuration = MakeOwned<GameConfigurationComponent>(*this);
    _signaling = MakeOwned<SignalingComponent>(*this, *_push);
    _signaling->Initialize();
    _economy = MakeOwned<EconomyService>(*this, GetGameConfiguration());
    _economy->Initialize();
    _presence = MakeOwned<PresenceService>(*this);
    _presence->Initialize();
    _session_control = MakeOwned<SessionControlService>(*this);
    _session_control->Initialize();
    _user = MakeOwned<UserService>(*this);
    _user_reports = MakeOwned<UserReportsService>(*this);
    _challenges = MakeOwned<ChallengesService>(*this, GetGameConfiguration());
    _ratings = MakeOwned<RatingService>(*this);
    _leaderboards = MakeOwned<LeaderboardsService>(*this);
    _vix_tournaments = MakeOwned<VixTournamentsService>(*this);
    _abstract_data = MakeOwned<AbstractDataService>(*this);
    _facts = MakeOwned<FactsService>(*this);
    _telemetry = MakeOwned<TelemetrySender>(*this);
    _diagnostics = MakeOwned<DiagnosticsService>(*this);
    return AuthSessionUser::Initialize(dispatcher);
}

AbstractDataInterface& AuthSessionClient::GetAbstractData()
{
    return *_abstract_data;
}

UserInterface& AuthSessionClient::GetUser()
{
    return *_user;
}

UserReportsInterface& AuthSessionClient::GetUserReports()
{
    return *_user_reports;
}

VixTournamentsInterface& AuthSessionClient::GetVixTournaments()
{
    return *_vix_tournaments;
}

void AuthSessionClient::Update()
{
    _signaling->Update();
    _economy->Update();
    _presence->Update();
    _session_control->Update();
    AuthSessionUser::Update();
}

void AuthSessionClient::Term() noexcept
{
    _game_configuration->Reset();
    _signaling->Disconnect(SUCCESS, "term");
    _signaling.reset();
    _economy->Terminate();
    _economy.reset();
    _presence->Terminate();
    _presence.reset();
    _session_control->Terminate();
    _session_control.reset();
    // After the receivers, which leave it as they go.
    _push->Reset();
    _push.reset();
    _user.reset();
    _user_reports.reset();
    _challenges.reset();
    _ratings.reset();
    _leaderboards.reset();
    _vix_tournaments.reset();
    _abstract_data.reset();
    _facts.reset();
    _telemetry.reset();
    _diagnostics.reset();
    // After the components that read its context.
    _game_configuration.reset();
    AuthSessionUser::Term();
}

void AuthSessionClient::DisconnectServices()
{
    // First, so that no component that disconnects can still read the player's context.
    _game_configuration->Reset();
    _signaling->DisconnectWithReason(SUCCESS, "disconnect service");
    _push->Disconnect();
    _economy->DisconnectWithReason(SUCCESS, "disconnect service");
    _presence->OnPushFailure(SUCCESS, "disconnect service");
    AuthSessionUser::DisconnectServices();
}

} // namespace Quill
