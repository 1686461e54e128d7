// The contracts as they end up in the library: their descriptors and their generated stubs.

#include "EndpointDispatcher/KovaEndpointDispatcherService.stub.h"
#include "Leaderboards/LeaderboardsService.stub.h"
#include "Options.pb.h"

#include <gtest/gtest.h>

namespace Quill::Testing {
namespace {

TEST(Contracts, EveryServiceHasTheVersionThatSignInAnnounces)
{
    const std::pair<const char*, const char*> versions[] = {
        {"Holmvik.Api.Account.AccountApi", "1.1"},
        {"Holmvik.Api.Auth.AuthorizationApi", "1.1"},
        {"Holmvik.Api.Banner.BannerApi", "1.0"},
        {"Holmvik.Api.CrossSave.CrossSaveApi", "2.0"},
        {"Holmvik.Api.Entitlement.EntitlementApi", "1.0"},
        {"Holmvik.Api.Telemetry.TelemetryApi", "1.0"},
        {"Velda.Api.AbstractData.AbstractDataApi", "6.0"},
        {"Velda.Api.Auth.AuthorizationApi", "5.4"},
        {"Velda.Api.Challenges.ChallengesApi", "1.0"},
        {"Velda.Api.Diagnostics.DiagnosticsApi", "5.0"},
        {"Velda.Api.Facts.FactsApi", "5.1"},
        {"Velda.Api.GameConfiguration.GameConfigurationApi", "1.1"},
        {"Velda.Api.Leaderboards.LeaderboardsApi", "1.2"},
        {"Velda.Api.Presence.PresenceApi", "5.0"},
        {"Velda.Api.Push.PushServiceStub", "5.0"},
        {"Velda.Api.Rating.RatingApi", "1.1"},
        {"Velda.Api.ServerManagerConfiguration.DevDSMConfigurationApi", "5.0"},
        {"Velda.Api.SessionControl.SessionControlClientApi", "5.0"},
        {"Velda.Api.SessionControl.SessionControlServerApi", "5.0"},
        {"Velda.Api.Telemetry.TelemetryApi", "5.1"},
        {"Velda.Api.User.EconomyApi", "5.3"},
        {"Velda.Api.User.UserApi", "5.0"},
        {"Velda.Api.User.Vix.VixEconomyApi", "1.2"},
        {"Velda.Api.UserReports.UserReportsApi", "5.0"},
        {"Velda.Api.Vix.VixTournaments.VixTournamentsApi", "1.0"},
    };
    for (const auto& [name, expected] : versions)
    {
        const auto* service = google::protobuf::DescriptorPool::generated_pool()->FindServiceByName(name);
        ASSERT_NE(service, nullptr) << name;
        const auto& version = service->options().GetExtension(Velda::Api::Infrastructure::service).version();
        EXPECT_EQ(std::to_string(version.major()) + "." + std::to_string(version.minor()), expected) << name;
    }
}

TEST(Contracts, AStubGivesEachMethodItsPathAndItsMessages)
{
    namespace Leaderboards = Velda::Api::Leaderboards;
    namespace Dispatcher = Velda::Api::EndpointDispatcher;

    // The types of these two are part of the check.
    const Method<Leaderboards::UpdateLeaderboardUserRequest, Leaderboards::UpdateLeaderboardUserResponse> last =
        Leaderboards::LeaderboardsApi::UpdateLeaderboardUser;
    const Method<Dispatcher::GetEnvironmentInfoRequest, Dispatcher::GetEnvironmentInfoResponse> of_another_package =
        Holmvik::Api::EndpointDispatcher::EndpointDispatcherApi::GetEnvironmentInfo;

    EXPECT_EQ(Leaderboards::LeaderboardsApi::SERVICE_NAME, "Velda.Api.Leaderboards.LeaderboardsApi");
    EXPECT_EQ(last.path, "/Velda.Api.Leaderboards.LeaderboardsApi/UpdateLeaderboardUser");
    EXPECT_EQ(of_another_package.path, "/Holmvik.Api.EndpointDispatcher.EndpointDispatcherApi/GetEnvironmentInfo");
}

} // namespace
} // namespace Quill::Testing
