// The methods through which a session signs in. The platform and the studio have the same ones, with the same messages,
// under different service names; a session is handed the set that it is to use.

#pragma once

#include "Auth/AuthorizationService.stub.h"
#include "AuthService/KovaAuthorizationService.stub.h"
#include "EndpointDispatcher/EndpointDispatcherService.stub.h"
#include "EndpointDispatcher/KovaEndpointDispatcherService.stub.h"

#include <string_view>

namespace Quill {

struct SignInApi
{
    using Dispatcher = Velda::Api::EndpointDispatcher::EndpointDispatcherApi;
    using Authorization = Velda::Api::Auth::AuthorizationApi;

    /// Of the authorization service.
    std::string_view service_name;

    decltype(Dispatcher::GetEnvironmentInfo) GetEnvironmentInfo;
    decltype(Authorization::SignInVelda) SignInVelda;
    decltype(Authorization::SignInSteam) SignInSteam;
    decltype(Authorization::SignInEpicOnlineServices) SignInEpicOnlineServices;
    decltype(Authorization::SignInXbox) SignInXbox;
    decltype(Authorization::SignInMsStore) SignInMsStore;
    decltype(Authorization::SignInPsn) SignInPsn;
    decltype(Authorization::SignInPsnToken) SignInPsnToken;
    decltype(Authorization::SignInNintendo) SignInNintendo;
    decltype(Authorization::SignInStadia) SignInStadia;
    decltype(Authorization::RefreshUser) RefreshUser;
    decltype(Authorization::SignOutUser) SignOutUser;
    decltype(Authorization::GetCustomDeveloperStringMsStore) GetCustomDeveloperStringMsStore;
};

template <class DispatcherStub, class AuthorizationStub>
inline constexpr SignInApi SIGN_IN_API{
    AuthorizationStub::SERVICE_NAME,
    DispatcherStub::GetEnvironmentInfo,
    AuthorizationStub::SignInVelda,
    AuthorizationStub::SignInSteam,
    AuthorizationStub::SignInEpicOnlineServices,
    AuthorizationStub::SignInXbox,
    AuthorizationStub::SignInMsStore,
    AuthorizationStub::SignInPsn,
    AuthorizationStub::SignInPsnToken,
    AuthorizationStub::SignInNintendo,
    AuthorizationStub::SignInStadia,
    AuthorizationStub::RefreshUser,
    AuthorizationStub::SignOutUser,
    AuthorizationStub::GetCustomDeveloperStringMsStore,
};

inline constexpr const SignInApi& PLATFORM_SIGN_IN = SIGN_IN_API<SignInApi::Dispatcher, SignInApi::Authorization>;
/// The studio's: its sign-ins are its own, and its tokens are no platform tokens.
inline constexpr const SignInApi& KOVA_SIGN_IN =
    SIGN_IN_API<Holmvik::Api::EndpointDispatcher::EndpointDispatcherApi, Holmvik::Api::Auth::AuthorizationApi>;

} // namespace Quill
