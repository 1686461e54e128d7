// The studio's session: its sign-in at the studio's dispatcher and authorization service, apart from the platform's.

#include "support/kova_test.h"

namespace Quill::Testing {
namespace {

using KovaSession = KovaTest;

TEST_F(KovaSession, ADeveloperSignsInAtTheStudioAndNotAtThePlatform)
{
    EXPECT_EQ(velda5_kova_connect_developer("alice"), VELDA5_SDK_NOT_INITIALIZED);
    ASSERT_EQ(CreateKova(), VELDA5_SUCCESS);
    EXPECT_EQ(CreateKova(), VELDA5_SDK_BUSY);
    EXPECT_EQ(velda5_kova_get_connection_state(), OFFLINE);

    SignInKova("alice");

    EXPECT_EQ(velda5_kova_get_connection_state(), ONLINE);
    EXPECT_STREQ(velda5_kova_get_velda_user_id(), "user-alice");
    const std::string alias = velda5_kova_get_kernel_session_id_visual_alias();
    EXPECT_EQ(alias.size(), 5u);
    EXPECT_THAT(velda5_kova_get_kernel_session_id_string(), AllOf(StartsWith(alias), Not(Eq(alias))));
    EXPECT_EQ(backend.CountRequests(EndpointDispatcherApi::GetEnvironmentInfo), 0u);
    EXPECT_EQ(backend.CountRequests(AuthorizationApi::SignInVelda), 0u);

    const auto dispatcher_request = backend.Requests(KovaDispatcherApi::GetEnvironmentInfo).at(0).message;
    EXPECT_EQ(dispatcher_request.authorization().name(), "Holmvik.Api.Auth.AuthorizationApi");
    EXPECT_EQ(dispatcher_request.authorization().version().major(), 1);
    EXPECT_EQ(dispatcher_request.authorization().version().minor(), 1);
    EXPECT_EQ(dispatcher_request.title().title_id(), "kova-title-id");
    EXPECT_EQ(dispatcher_request.title().title_secret(), TITLE_SECRET);
    const auto sign_in = backend.Requests(KovaAuthorizationApi::SignInVelda).at(0).message;
    EXPECT_EQ(sign_in.login(), "alice");
    EXPECT_EQ(sign_in.data().title().title_id(), "kova-title-id");

    velda5_kova_disconnect();
    EXPECT_EQ(AwaitKovaEnd(), (Change{DISCONNECTING, VELDA5_SUCCESS, "Disconnect called"}));
    EXPECT_THAT(TakeLines("QUILL/CORE: disconnect"), ElementsAre("QUILL/CORE: disconnect client called"));
    EXPECT_EQ(backend.CountRequests(KovaAuthorizationApi::SignOutUser), 1u);
    EXPECT_STREQ(velda5_kova_get_velda_user_id(), "");
}

} // namespace
} // namespace Quill::Testing
