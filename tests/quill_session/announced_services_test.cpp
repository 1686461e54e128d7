// What each kind of session announces when it signs in: every service that it or its components talk to, each with
// the version of its contract, in the order of the names. The backend answers with an endpoint for each service that is
// announced, so a service left out would have no endpoint and its component could never work.

#include "support/kova_test.h"
#include "velda5/server.h"

#include <functional>
#include <ostream>

namespace Quill::Testing {
namespace {

class AnnouncedServices;

struct Kind
{
    const char* name;
    /// Signs the kind's session in, through the exports, and returns once its sign-in request has been answered.
    std::function<void(AnnouncedServices& test)> sign_in;
    /// The services, with their versions, that the kind's one sign-in request announced.
    std::function<Texts(const LocalBackend::Backend& backend)> announced;
    Texts services;

    friend void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }
};

/// The announcements of the method's only request.
template <class Method>
std::function<Texts(const LocalBackend::Backend&)> AnnouncedBy(Method method)
{
    return [=](const LocalBackend::Backend& backend) {
        const auto requests = backend.Requests(method);
        EXPECT_EQ(requests.size(), 1u);
        Texts services;
        if (requests.empty())
            return services;
        const auto& request = requests[0].message;
        const auto& versions = [&]() -> const auto&
        {
            if constexpr (requires { request.data().versions(); })
                return request.data().versions();
            else
                return request.versions();
        }
        ();
        for (const auto& service : versions)
            services.push_back(service.ShortDebugString());
        return services;
    };
}

std::string Service(const char* name, int major, int minor)
{
    std::string text = std::string("name: \"") + name + "\" version { major: " + std::to_string(major);
    return text + (minor != 0 ? " minor: " + std::to_string(minor) : "") + " }";
}

class AnnouncedServices : public KovaTest, public WithParamInterface<Kind>
{
public:
    using BackendTest::PumpUntil;
    using BackendTest::SignIn;
    using KovaTest::SignInKova;

    void SignInServer()
    {
        ASSERT_EQ(velda5_server_create_once(&server_config), VELDA5_SUCCESS);
        const auto pending = backend.OpenGameSession();
        const velda5_server_simple_ticket_info ticket{pending.velda_auth_ticket().c_str(),
                                                      pending.server_token().c_str(), "localhost", backend.Port(), 1};
        ASSERT_EQ(velda5_server_simple_activate_ticket(&activation, &ticket), VELDA5_SUCCESS);
        PumpUntil([] { return velda5_server_get_connection_state() == ONLINE; });
    }

    void SignInServerManager()
    {
        ASSERT_EQ(velda5_server_create_once(&server_config), VELDA5_SUCCESS);
        ASSERT_EQ(velda5_vdsm_create_once(TITLE_SECRET, nullptr), VELDA5_SUCCESS);
        ASSERT_EQ(velda5_server_simple_activate_vdsm(&activation), VELDA5_SUCCESS);
        PumpUntil([] { return velda5_vdsm_get_connection_state() == ONLINE; });
    }

    /// A session that asks for one custom developer string, and ends.
    template <class Create, class Request, class State>
    static std::function<void(AnnouncedServices&)> FetchDeveloperString(Create create, Request request, State state)
    {
        return [=](AnnouncedServices&) {
            ASSERT_EQ(create(TITLE_SECRET, nullptr), VELDA5_SUCCESS);
            ASSERT_EQ(request("xsts-token", nullptr), VELDA5_SUCCESS);
            PumpUntil([=] { return state() == DISCONNECTING; });
            PumpUntil([=] { return state() == OFFLINE; });
        };
    }

    const LocalBackend::Backend& Backend() const { return backend; }

private:
    const velda5_session_config server_config{TITLE_SECRET, {.session = nullptr}, nullptr, 0};
    const velda5_server_simple_activate_info activation{nullptr, nullptr, "udp://127.0.0.1:7777", ""};
};

const Kind KINDS[] = {
    {"Client",
     [](AnnouncedServices& test) { test.SignIn("alice"); },
     AnnouncedBy(AuthorizationApi::SignInVelda),
     {Service("Velda.Api.AbstractData.AbstractDataApi", 6, 0), Service("Velda.Api.Auth.AuthorizationApi", 5, 4),
      Service("Velda.Api.Challenges.ChallengesApi", 1, 0), Service("Velda.Api.Diagnostics.DiagnosticsApi", 5, 0),
      Service("Velda.Api.Facts.FactsApi", 5, 1), Service("Velda.Api.GameConfiguration.GameConfigurationApi", 1, 1),
      Service("Velda.Api.Leaderboards.LeaderboardsApi", 1, 2), Service("Velda.Api.Presence.PresenceApi", 5, 0),
      Service("Velda.Api.Push.PushServiceStub", 5, 0), Service("Velda.Api.Rating.RatingApi", 1, 1),
      Service("Velda.Api.SessionControl.SessionControlClientApi", 5, 0),
      Service("Velda.Api.Telemetry.TelemetryApi", 5, 1), Service("Velda.Api.User.EconomyApi", 5, 3),
      Service("Velda.Api.User.UserApi", 5, 0), Service("Velda.Api.User.Vix.VixEconomyApi", 1, 2),
      Service("Velda.Api.UserReports.UserReportsApi", 5, 0),
      Service("Velda.Api.Vix.VixTournaments.VixTournamentsApi", 1, 0)}},
    {"Server",
     &AnnouncedServices::SignInServer,
     AnnouncedBy(AuthorizationApi::SignInVeldaAuthTicket),
     {Service("Velda.Api.AbstractData.AbstractDataApi", 6, 0), Service("Velda.Api.Auth.AuthorizationApi", 5, 4),
      Service("Velda.Api.Challenges.ChallengesApi", 1, 0), Service("Velda.Api.Diagnostics.DiagnosticsApi", 5, 0),
      Service("Velda.Api.Facts.FactsApi", 5, 1), Service("Velda.Api.Leaderboards.LeaderboardsApi", 1, 2),
      Service("Velda.Api.Push.PushServiceStub", 5, 0), Service("Velda.Api.Rating.RatingApi", 1, 1),
      Service("Velda.Api.SessionControl.SessionControlServerApi", 5, 0)}},
    {"ServerManager",
     &AnnouncedServices::SignInServerManager,
     AnnouncedBy(AuthorizationApi::SignInTool),
     {Service("Velda.Api.Auth.AuthorizationApi", 5, 4),
      Service("Velda.Api.ServerManagerConfiguration.DevDSMConfigurationApi", 5, 0)}},
    {"Studio",
     [](AnnouncedServices& test) { test.SignInKova("alice"); },
     AnnouncedBy(KovaAuthorizationApi::SignInVelda),
     {Service("Holmvik.Api.Account.AccountApi", 1, 1), Service("Holmvik.Api.Auth.AuthorizationApi", 1, 1),
      Service("Holmvik.Api.Banner.BannerApi", 1, 0), Service("Holmvik.Api.CrossSave.CrossSaveApi", 2, 0),
      Service("Holmvik.Api.Entitlement.EntitlementApi", 1, 0), Service("Holmvik.Api.Telemetry.TelemetryApi", 1, 0)}},
    {"DeveloperString",
     AnnouncedServices::FetchDeveloperString(velda5_xbox_xstore_custom_dev_string_create_once,
                                             velda5_xbox_xstore_custom_dev_string_request,
                                             velda5_xbox_xstore_custom_dev_string_get_connection_state),
     AnnouncedBy(AuthorizationApi::GetCustomDeveloperStringMsStore),
     {Service("Velda.Api.Auth.AuthorizationApi", 5, 4)}},
    {"StudioDeveloperString",
     AnnouncedServices::FetchDeveloperString(velda5_kova_xbox_xstore_custom_dev_string_create_once,
                                             velda5_kova_xbox_xstore_custom_dev_string_request,
                                             velda5_kova_xbox_xstore_custom_dev_string_get_connection_state),
     AnnouncedBy(KovaAuthorizationApi::GetCustomDeveloperStringMsStore),
     {Service("Holmvik.Api.Auth.AuthorizationApi", 1, 1)}},
};

INSTANTIATE_TEST_SUITE_P(, AnnouncedServices, ValuesIn(KINDS), [](const auto& kind) { return kind.param.name; });

TEST_P(AnnouncedServices, TheSignInAnnouncesEachServiceOfTheSessionWithItsVersion)
{
    GetParam().sign_in(*this);

    EXPECT_THAT(GetParam().announced(Backend()), ElementsAreArray(GetParam().services));
}

} // namespace
} // namespace Quill::Testing
