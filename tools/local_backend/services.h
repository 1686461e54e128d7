// The services, and the state that they share. Handlers run one at a time, so none of them needs a lock.

#pragma once

#include "EndpointDispatcher/EndpointDispatcherContracts.pb.h"
#include "User/UserContracts.pb.h"
#include "local_backend/account_links.h"
#include "local_backend/game_configurations.h"
#include "local_backend/game_sessions.h"
#include "local_backend/leaderboard_store.h"
#include "local_backend/matchmake_sessions.h"
#include "local_backend/presence_roster.h"
#include "local_backend/push_service.h"
#include "local_backend/router.h"
#include "local_backend/sign_ins.h"
#include "local_backend/studio_goods.h"
#include "local_backend/uploads.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace LocalBackend {

struct World
{
    explicit World(std::chrono::milliseconds long_poll_hold) : game_sessions(long_poll_hold) {}

    /// Every service is at `port`, but the push service at `push_port`.
    Velda::Api::EndpointDispatcher::EndpointInfo
    EndpointOf(const Velda::Api::EndpointDispatcher::ServiceIdentity& service) const;

    uint16_t port = 0;
    /// Of the UDP echo endpoint, on 127.0.0.1.
    uint16_t echo_port = 0;
    /// Of the push streams, which are no calls.
    uint16_t push_port = 0;
    SignIns sign_ins;
    /// The studio's, apart: a studio's token is no platform token. The studio's services check their callers here.
    SignIns studio_sign_ins;
    GameConfigurations configurations{sign_ins};
    PushStreams push;
    PresenceRoster presence;
    /// Each with the endpoints that probe its latency.
    std::vector<Velda::Api::SessionControl::DataCenterEchoEndpoints> data_centers;
    GameSessions game_sessions;
    MatchmakeSessions matchmake;
    /// Also the tournaments' boards.
    LeaderboardStore leaderboards;
    std::vector<ReceivedFact> facts;
    std::vector<ReceivedEvent> events;
    /// The studio's telemetry, from its own sign-ins.
    std::vector<ReceivedEvent> studio_events;
    std::vector<ReceivedDump> dumps;
    /// The identities of players at their providers, each once, in the order in which they became known.
    std::vector<Velda::Api::User::UserBaseData> users;
    AccountLinks account_links;
    BannerCatalog banners;
    StudioEntitlements entitlements;
};

/// UTC milliseconds since 1970.
int64_t Now();

/// 64-bit FNV-1a, in 16 lowercase hexadecimal digits.
std::string Fingerprint(const std::string& bytes);

/// Whether a leaderboard's or a rating's id is one: 1 to 64 letters, digits and '_'.
bool IsWellFormedId(std::string_view id);

/// A game session without members, in a data centre of the world, with the ticket and token of its server.
GameSession& OpenGameSessionIn(World& world, const std::string& server_data);

/// Adds an identity of a player, or replaces the known one of the same provider and id. Developers' sign-ins add
/// theirs; no other sign-in learns a player's id at the provider, so a test adds those.
void KnowUser(World& world, const Velda::Api::User::UserBaseData& user);

/// Adds the methods of all services. The world must outlive the router.
void AddServices(Router& router, World& world);

void AddAbstractDataService(Router& router, World& world);
void AddAccountService(Router& router, World& world);
void AddAuthorizationService(Router& router, World& world);
void AddBannerService(Router& router, World& world);
void AddChallengesService(Router& router, World& world);
void AddCrossSaveService(Router& router, World& world);
void AddDiagnosticsService(Router& router, World& world);
void AddDispatcherService(Router& router, World& world);
void AddEconomyService(Router& router, World& world);
void AddEntitlementService(Router& router, World& world);
void AddFactsService(Router& router, World& world);
void AddGameConfigurationService(Router& router, World& world);
void AddLeaderboardsService(Router& router, World& world);
void AddMatchmakeService(Router& router, World& world);
void AddPartyService(Router& router, World& world);
void AddPresenceService(Router& router, World& world);
void AddRatingService(Router& router, World& world);
void AddUsersPresenceService(Router& router, World& world);
void AddServerManagerService(Router& router, World& world);
void AddSessionControlServices(Router& router, World& world);
void AddTelemetryService(Router& router, World& world);
void AddUserService(Router& router, World& world);
void AddUserReportsService(Router& router, World& world);
void AddVixTournamentsService(Router& router, World& world);

} // namespace LocalBackend
