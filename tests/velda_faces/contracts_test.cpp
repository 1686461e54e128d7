// The contracts as they end up in the library: their descriptors and their generated stubs.

#include "EndpointDispatcher/KovaEndpointDispatcherService.stub.h"
#include "Leaderboards/LeaderboardsService.stub.h"
#include "Options.pb.h"
#include "User/EconomyContracts.pb.h"
#include "User/VixEconomyApiContracts.pb.h"
#include "VixTournaments/VixTournamentsContracts.pb.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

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

/// Each message serialises to the bytes of its hexadecimal text.
void ExpectWireForms(std::initializer_list<std::pair<const google::protobuf::Message*, std::string_view>> cases)
{
    for (const auto& [message, hex] : cases)
        EXPECT_EQ(message->SerializeAsString(), FromHex(hex)) << message->GetTypeName();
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

    ExpectWireForms({
        {&offer, "0A 01 72 12 01 6F"},
        {&empty_text, "22 00"},
        {&one_entry, "2A 05 0A 01 61 12 00"},
        {&version, "08 01 12 00"},
        {&every, "18 FF FF FF FF FF FF FF FF FF 01"},
        {&free_offer, "12 00"},
        {&played, "0A 00 12 00"},
        {&negative, "10 FF FF FF FF FF FF FF FF FF 01"},
    });
}

TEST(Contracts, TheTournamentsMessagesHaveTheWireFormOfTheService)
{
    using namespace Velda::Api::Vix::VixTournaments;

    // A zeroed sorted listing still holds its window of time left and its order.
    ClientGetTournamentsSortedRequest zeroed;
    zeroed.mutable_filter_time_left()->mutable_from();
    zeroed.mutable_filter_time_left()->mutable_to();
    zeroed.mutable_sort_by();
    // The paging fields have other numbers in each listing.
    ClientGetTournamentsRequest page;
    page.set_start_position(1);
    page.set_results_count(2);
    page.set_filter_tournament_type(TOURNAMENT_TYPE_USER_GENERATED);
    ClientGetTournamentsSortedRequest sorted_page;
    sorted_page.set_start_position(1);
    sorted_page.set_results_count(2);
    sorted_page.set_filter_tournament_type(TOURNAMENT_TYPE_USER_GENERATED);
    sorted_page.set_filter_password(TOURNAMENT_FILTER_PASSWORD_PROTECTED_TRUE);
    GetTournamentsRequest all_page;
    all_page.set_state_filter(TOURNAMENT_STATE_FILTER_ALL);
    all_page.set_start_position(1);
    all_page.set_results_count(2);
    all_page.set_filter_tournament_type(TOURNAMENT_TYPE_USER_GENERATED);
    ClientPostTournamentResultRequest result;
    result.set_tournament_id("t1");
    result.set_value(2.5);
    // The reference comes before the password.
    ClientPostTournamentAttemptIncrementRequest attempt;
    attempt.set_reference_id("r");
    attempt.set_password("p");
    ClientPostTournamentAttemptIncrementResponse counted;
    counted.set_result_type(POST_TOURNAMENT_RESULT_TYPE_OK);
    counted.set_attempt_key("k");
    ClientCreateTournamentRequest create;
    create.mutable_duration();
    create.mutable_play_limit();
    create.set_participants_limit(1);
    create.set_password("p");
    ClientTournamentData tournament;
    tournament.mutable_public_data()->mutable_top1();
    tournament.mutable_leaderboard_entry();
    tournament.set_tournament_hash("h");
    tournament.set_is_password_protected(true);
    tournament.set_owner_user_id("o");
    // An empty tier is one all the same.
    TournamentSettings one_tier;
    one_tier.add_rewards();
    KeyValues no_values;
    no_values.set_key("k");
    ClientGetCreatedTournamentsRequest created;
    created.mutable_context();

    ExpectWireForms({
        {&zeroed, "32 04 0A 00 12 00 42 00"},
        {&page, "20 01 28 02 30 03"},
        {&sorted_page, "48 01 50 02 58 03 60 01"},
        {&all_page, "10 07 18 01 20 02 28 03"},
        {&result, "12 02 74 31 19 00 00 00 00 00 00 04 40"},
        {&attempt, "1A 01 72 22 01 70"},
        {&counted, "10 04 1A 01 6B"},
        {&create, "12 00 22 00 28 01 32 01 70"},
        {&tournament, "22 02 12 00 2A 00 3A 01 68 40 01 4A 01 6F"},
        {&one_tier, "3A 00"},
        {&no_values, "0A 01 6B"},
        {&created, "0A 00"},
    });

    // The administrative record has no entry of the player's: a field 5 is not read as one.
    TournamentData data;
    ASSERT_TRUE(data.ParseFromString(FromHex("2A 00")));
    EXPECT_EQ(data.GetReflection()->GetUnknownFields(data).field_count(), 1);
    EXPECT_EQ(TOURNAMENT_STATE_FILTER_RUNING | TOURNAMENT_STATE_FILTER_FINISHED, 6);
}

} // namespace
} // namespace Quill::Testing
