// Signs players in and out, at the platform and at the studio. Any credential is accepted, and always stands for the
// same player. The studio's sign-ins are kept apart from the platform's, so that neither accepts the other's tokens.

#include "Auth/AuthorizationService.stub.h"
#include "AuthService/KovaAuthorizationService.stub.h"
#include "Errors/ErrorCode.pb.h"
#include "local_backend/services.h"

#include <functional>
#include <type_traits>

namespace LocalBackend {

namespace {

using namespace Velda::Api::Auth;
using Api = AuthorizationApi;
using StudioApi = Holmvik::Api::Auth::AuthorizationApi;

// Sent with each sign-in and each refresh of a user.
constexpr int32_t REFRESH_AFTER_SECONDS = 3600;
constexpr std::string_view DEVELOPER_PROVIDER = "velda";

/// A user id is logged, so it shows no credential, except for a developer's login: that makes tests readable.
UserContextData PlayerOf(std::string_view provider, const std::string& credential)
{
    // The provider is part of the hashed text, so that the same credential at two providers gives
    // different players. std::hash promises equal results only within one run of the program, so a
    // test should not write down such an id.
    const std::size_t hash = std::hash<std::string>()(std::string(provider) + ':' + credential);

    UserContextData player;
    // The login "alice" at the developer provider becomes "user-alice"; any other provider's
    // credential becomes "user-" and the hash in decimal digits.
    player.set_user_identity("user-" + (provider == DEVELOPER_PROVIDER ? credential : std::to_string(hash)));
    player.set_user_identity_type(Velda::Api::Infrastructure::Context::USER_IDENTITY_TYPE_PURE_USER_ID);
    player.set_provider_id(std::string(provider));
    return player;
}

// Reads the platform from the player's context, so it needs the data as SignIn() has completed it,
// not as PlayerOf() returned it.
Velda::Api::User::UserBaseData DeveloperOf(const UserContextData& player, const std::string& login)
{
    Velda::Api::User::UserBaseData user;
    user.set_user_id(player.user_identity());
    user.set_provider_id(PROVIDER_VELDA);
    user.set_provider_user_id(login);
    user.set_platform(player.platform());
    return user;
}

// Completes the player's data, begins the sign-in and fills the reply that the SignIn methods
// share. The platform and title must be set before Begin(), which takes the data over, and the
// token comes after it, because it is issued for the context that Begin() returns.
template <class Response>
Response SignIn(World& world, SignIns& sign_ins, UserContextData player, const SignInData& data)
{
    // A client may send a number that the enum does not define. The lookup then gives null, and
    // the platform is left empty instead of failing the sign-in.
    const auto* platform = Platform_descriptor()->FindValueByNumber(data.build_platform());
    player.set_platform(platform ? platform->options().GetExtension(Velda::Api::Infrastructure::desc).value() : "");
    player.set_title_id(data.title().title_id());

    Response response;
    SignInResponse& answer = *response.mutable_data();
    *answer.mutable_user_context() = sign_ins.Begin(std::move(player));
    answer.mutable_request_context()->set_token(sign_ins.IssueToken(answer.user_context()));
    answer.set_external_identity_token(sign_ins.IssueSecret("external-identity"));
    answer.set_date(Now());
    answer.set_refresh_after_seconds(REFRESH_AFTER_SECONDS);
    // One endpoint for each service version that the client listed, in the same order; a request
    // that lists none gets none.
    for (const auto& service : data.versions())
        *answer.add_endpoints() = world.EndpointOf(service);
    return response;
}

/// The methods that the platform and the studio share, on `Api`'s paths and with the sign-ins of `sign_ins`.
template <class Api>
void AddSharedMethods(Router& router, World& world, SignIns& sign_ins)
{
    constexpr bool IS_PLATFORM = std::is_same_v<Api, AuthorizationApi>;
    // Registers one sign-in method. `credential` is a getter of the request or a lambda, and
    // std::invoke calls either. The handler outlives this function and keeps `provider` as a view,
    // so pass a string literal or constant, not a temporary string.
    const auto add = [&]<class Request, class Response>(Quill::Method<Request, Response> method,
                                                        std::string_view provider, auto credential) {
        router.Add(method, [&world, &sign_ins, provider, credential](const Request& request, const Call&) {
            const std::string provider_user_id = std::invoke(credential, request);
            auto response = SignIn<Response>(world, sign_ins, PlayerOf(provider, provider_user_id), request.data());
            // A developer's login is the player's id at the platform's developer provider; other credentials are no
            // ids, and the studio's players are no users of the platform.
            if (IS_PLATFORM && provider == DEVELOPER_PROVIDER)
                KnowUser(world, DeveloperOf(response.data().user_context().data(), provider_user_id));
            return response;
        });
    };

    // The getters belong to the platform's request messages, so the studio's methods must take
    // these same messages for this list to compile for both.
    add(Api::SignInVelda, DEVELOPER_PROVIDER, &SignInVeldaRequest::login);
    add(Api::SignInSteam, "steam", &SignInSteamRequest::auth_session_ticket);
    add(Api::SignInEpicOnlineServices, "eos", &SignInEpicOnlineServicesRequest::auth_access_token);
    add(Api::SignInXbox, "xbox", &SignInXboxRequest::xsts_client_token);
    add(Api::SignInMsStore, "msstore", &SignInMsStoreRequest::xsts_client_token);
    // Both PSN methods share a provider but read different credentials, so they give the same
    // player only if the authorization code and the id token are the same text.
    add(Api::SignInPsn, "psn", &SignInPsnRequest::auth_code);
    add(Api::SignInPsnToken, "psn", &SignInPsnTokenRequest::id_token);
    add(Api::SignInNintendo, "nintendo", &SignInNintendoRequest::identity_token);
    add(Api::SignInStadia, "stadia", &SignInStadiaRequest::auth_access_token);
    // Has to be `if constexpr`: for the studio the branch is then dropped at compile time, and its
    // Api needs no SignInOculus.
    if constexpr (IS_PLATFORM)
        // The nonce differs each time.
        add(Api::SignInOculus, "oculus", [](const auto& request) { return std::to_string(request.user_id()); });

    // Issues a new token for the context that the client sent; the context itself is not begun
    // anew, so the user, platform and title stay as they were at sign-in.
    router.Add(Api::RefreshUser, [&sign_ins](const auto& request, const Call& call) {
        sign_ins.Authenticate(call, request.user_context());
        RefreshUserResponse response;
        response.mutable_request_context()->set_token(sign_ins.IssueToken(request.user_context()));
        response.set_refresh_after_seconds(REFRESH_AFTER_SECONDS);
        return response;
    });

    router.Add(Api::SignOutUser, [&sign_ins](const auto& request, const Call& call) {
        // Must come before End(): the caller has to prove the sign-in while it still exists, and a
        // call that fails here ends nothing.
        sign_ins.Authenticate(call, request.user_context());
        sign_ins.End(request.user_context());
        return SignOutUserResponse();
    });

    router.Add(Api::GetCustomDeveloperStringMsStore, [&sign_ins](const auto&, const Call&) {
        GetCustomDeveloperStringMsStoreResponse response;
        response.set_custom_developer_string(sign_ins.IssueSecret("developer-string"));
        return response;
    });
}

} // namespace

// Registers the shared methods twice, each time with other paths and another SignIns. The two
// methods in between exist for the platform alone.
void AddAuthorizationService(Router& router, World& world)
{
    AddSharedMethods<Api>(router, world, world.sign_ins);

    router.Add(Api::SignInSecondary, [&world](const auto& request, const Call&) {
        // The player's data comes from the client here, so its signature is checked before the
        // data is used. No token is looked at. The new sign-in keeps the user's identity but takes
        // platform and title from this request.
        world.sign_ins.CheckSignature(request.user_context());
        return SignIn<SignInSecondaryResponse>(world, world.sign_ins, request.user_context().data(), request.data());
    });

    // A server's ticket is good for as long as its game session lasts.
    router.Add(Api::SignInVeldaAuthTicket, [&world](const auto& request, const Call&) {
        GameSession& session = world.game_sessions.Find(
            [&](const GameSession& each) {
                // An empty ticket is ruled out explicitly, since it would otherwise equal the
                // ticket of a session that has none. A finished session no longer matches, which
                // ends the use of its ticket.
                return !each.is_finished && !request.velda_auth_ticket().empty() &&
                       each.pending.velda_auth_ticket() == request.velda_auth_ticket();
            },
            Velda::Api::Errors::UNAUTHENTICATED, "The ticket was not issued by this backend.");
        // An empty signature means that no server has signed in to this session yet. The context
        // is begun once and kept in the session, so signing in again with the ticket gives a new
        // token for the same context, and the title id of the first sign-in stays.
        if (session.server_context.signature().empty())
        {
            Velda::Api::Infrastructure::Context::ServerContextData data;
            data.set_title_id(request.data().title().title_id());
            session.server_context = world.sign_ins.Begin(std::move(data));
        }

        SignInVeldaAuthTicketResponse response;
        response.mutable_request_context()->set_token(world.sign_ins.IssueToken(session.server_context));
        response.set_date(Now());
        for (const auto& service : request.data().versions())
            *response.add_endpoints() = world.EndpointOf(service);
        return response;
    });

    AddSharedMethods<StudioApi>(router, world, world.studio_sign_ins);
}

} // namespace LocalBackend
