// The contracts as they end up in the library: their descriptors and their generated stubs.

#include "EndpointDispatcher/KovaEndpointDispatcherService.stub.h"
#include "Leaderboards/LeaderboardsService.stub.h"
#include "Options.pb.h"
#include "User/EconomyContracts.pb.h"
#include "User/VixEconomyApiContracts.pb.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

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

/// Bytes from their hexadecimal text, which may hold spaces.
std::string FromHex(std::string_view hex)
{
    std::string bytes;
    for (std::size_t at = 0; at < hex.size(); ++at)
    {
        if (hex[at] != ' ')
            bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(at++, 2)), nullptr, 16)));
    }
    return bytes;
}

// The local backend shares the contracts, so a wrong number or type in one would pass every other test; the backend
// that we talk to would not read it.
TEST(Contracts, TheEconomysMessagesHaveTheWireFormOfTheService)
{
    namespace User = Velda::Api::User;

    User::OfferListItem offer;
    offer.set_reference_id("r");
    offer.set_offer_id("o");
    User::StateValue empty_text;
    empty_text.mutable_string_value();
    User::UserTransaction one_entry;
    (*one_entry.mutable_extended_info())["a"] = "";
    User::UserTransactionsUpdateVersion version;
    version.set_version(1);
    version.mutable_update();
    User::GetTransactionsRequest every;
    every.set_count(-1);
    // A price of 0 differs from none.
    User::Vix::DiscountOffer free_offer;
    free_offer.mutable_price();
    // The events come before the context.
    User::Vix::SendPlaytimeEventsRequest played;
    played.add_events();
    played.mutable_user_context();
    User::Vix::PlaytimeEvent negative;
    negative.set_active_seconds(-1);

    const std::pair<const google::protobuf::Message*, std::string_view> cases[] = {
        {&offer, "0A 01 72 12 01 6F"},
        {&empty_text, "22 00"},
        {&one_entry, "2A 05 0A 01 61 12 00"},
        {&version, "08 01 12 00"},
        {&every, "18 FF FF FF FF FF FF FF FF FF 01"},
        {&free_offer, "12 00"},
        {&played, "0A 00 12 00"},
        {&negative, "10 FF FF FF FF FF FF FF FF FF 01"},
    };
    for (const auto& [message, hex] : cases)
        EXPECT_EQ(message->SerializeAsString(), FromHex(hex)) << message->GetTypeName();
}

} // namespace
} // namespace Quill::Testing
