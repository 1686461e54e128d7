// The providers' sign-ins, the token's refresh, and the sign-out.

#include "quill_session/quill_auth_session_user.h"

#include "quill_data_types/quill_base64.h"
#include "quill_data_types/quill_time.h"
#include "quill_facts/quill_facts.h"

namespace Quill {

using namespace Velda::Api::Auth;
using namespace Velda::Api::Facts;

// Each byte is written as its decimal number. The separator starts empty and std::exchange leaves
// a comma in its place after the first byte, so the bytes 7 and 0 become "[7,0]" and an empty
// ticket becomes "[]".
std::string FormatSteamTicket(std::span<const uint8_t> ticket)
{
    std::string text = "[";
    for (const char* separator = ""; const uint8_t byte : ticket)
        text.append(std::exchange(separator, ",")).append(std::to_string(byte));
    return text += ']';
}

ErrorCode AuthSessionUser::Connect(ConnectRequest request)
{
    // The base decides when the stored request is replaced, as the move happens inside its
    // callback. The lambda borrows the parameter by reference, so it has to run before this
    // function returns.
    return AuthSessionBase::Connect([&] { _connect_request = std::move(request); });
}

void AuthSessionUser::Disconnect()
{
    q3l_log("QUILL/CORE: disconnect client called");
    QueueDisconnect(SUCCESS, "Disconnect called");
}

void AuthSessionUser::Update()
{
    // The tick is tested before it is dereferenced, as it may be empty. A tick that falls due
    // while nobody is signed in stays set, so that refresh is put off and not dropped.
    if (_next_refresh_tick && IsSignedIn() && OsGetSignedTickCount() >= *_next_refresh_tick)
        Attempt([this] { Refresh(); });
    AuthSessionDispatched::Update();
}

std::string AuthSessionUser::CreatePrimaryToken() const
{
    // The whole context is packed, its signature included. The SECONDARY case of StartSignIn()
    // undoes both steps in reverse order.
    return Base64Encode(_user_context.SerializeAsString());
}

// Signing in

void AuthSessionUser::OnEnvironmentAccepted(const EnvironmentInfo& environment)
{
    SetFactContext(CONTEXT_VALUE_ENVIRONMENT_ID, environment.id());
}

/// With a null `empty_token_message`, an empty token is sent like any other.
template <class Request, class Response, class Fill>
void AuthSessionUser::SignInWith(Method<Request, Response> method, const char* empty_token_message, Fill fill)
{
    // An empty token ends the attempt here, before a request is built or the provider's fill step
    // has run.
    if (empty_token_message && _connect_request.token.empty())
        return QueueDisconnect(SDK_INVALID_PARAMETER, empty_token_message);

    Request request;
    FillSignInData(*request.mutable_data());
    // The provider's fields go on top of the common data. The fill step runs before this function
    // returns, which is why the lambdas in StartSignIn() may capture their locals by reference.
    fill(request);
    CallAuthorization(method, request, OnAnswer([this](const Response& response, bool is_current) {
                          OnSignIn(response.data(), is_current);
                      }));
}

void AuthSessionUser::StartSignIn()
{
    SetFactRoleContext(FACT_ROLE_GAME_CLIENT);

    const std::string& token = _connect_request.token;
    switch (_connect_request.provider_type)
    {
    case ProviderType::DEVELOPER:
        return SignInWith(_api.SignInVelda, "Internal login is empty.", [&](auto& request) {
            request.set_login(token);
            // Set inside the fill step, so an empty login never becomes the account name.
            SetFactContext(CONTEXT_VALUE_ACCOUNT_NAME, token);
        });
    case ProviderType::STEAM:
        return SignInWith(_api.SignInSteam, "User ticket is empty.",
                          [&](auto& request) { request.set_auth_session_ticket(token); });
    case ProviderType::EPIC_ONLINE_SERVICES:
        return SignInWith(_api.SignInEpicOnlineServices, "Auth token is empty.",
                          [&](auto& request) { request.set_auth_access_token(token); });
    case ProviderType::XBOX:
        return SignInWith(_api.SignInXbox, "User token is empty.",
                          [&](auto& request) { request.set_xsts_client_token(token); });
    case ProviderType::XBOX_XSTORE:
        return SignInWith(_api.SignInMsStore, "User token is empty.", [&](auto& request) {
            request.set_xsts_client_token(token);
            request.set_xstore_client_token(_connect_request.second_token);
        });
    case ProviderType::PSN_CODE:
        return SignInWith(_api.SignInPsn, "User code is empty.", [&](auto& request) {
            request.set_auth_code(token);
            request.set_issuer_id(static_cast<int32_t>(_connect_request.number));
        });
    case ProviderType::PSN_TOKEN:
        return SignInWith(_api.SignInPsnToken, "User token is empty.",
                          [&](auto& request) { request.set_id_token(token); });
    case ProviderType::NINTENDO:
        return SignInWith(_api.SignInNintendo, "User token is empty.",
                          [&](auto& request) { request.set_identity_token(token); });
    case ProviderType::STADIA:
        return SignInWith(_api.SignInStadia, "Player jwt is empty.",
                          [&](auto& request) { request.set_auth_access_token(token); });
    case ProviderType::OCULUS:
        return SignInWith(AuthorizationApi::SignInOculus, nullptr, [&](auto& request) {
            request.set_nonce(token);
            request.set_user_id(static_cast<int64_t>(_connect_request.number));
        });
    case ProviderType::SECONDARY:
        // The parse takes the place of the empty-token check, hence the null message. The parsed
        // context lives as long as the if statement, which covers the call that copies it into the
        // request.
        if (UserContext primary; primary.ParseFromString(Base64Decode(token)))
            return SignInWith(AuthorizationApi::SignInSecondary, nullptr,
                              [&](auto& request) { *request.mutable_user_context() = primary; });
        return QueueDisconnect(SDK_INVALID_PARAMETER, "Invalid primary token.");
    case ProviderType::NONE:
        break;
    }
    // Reached by NONE and by a value outside the enumeration, as the other cases all return.
    QueueDisconnect(SDK_INVALID_PARAMETER, "Unknown provider.");
}

void AuthSessionUser::OnSignIn(const SignInResponse& response, bool is_current)
{
    // The clock is set before the check for a current answer, so the date of an outdated answer is
    // still used while the rest of it is dropped.
    SetBackendTime(response.date());
    if (!is_current)
        return;
    // Checked before anything is stored, so an answer without endpoints leaves the contexts and
    // the refresh tick as they were.
    if (response.endpoints().empty())
        return QueueDisconnect(SDK_NO_SERVICE_ENDPOINT, "No available Endpoints.");

    // An endpoint that is refused costs only its own service.
    for (const EndpointInfo& endpoint : response.endpoints())
        SetServiceEndpoint(endpoint);

    Q3L_ASSERT(!response.request_context().token().empty());
    Q3L_ASSERT(!response.user_context().data().user_identity().empty());
    request_context_main = response.request_context();
    _user_context = response.user_context();
    _external_identity_token = response.external_identity_token();
    // Reads the context stored just above, so it must stay below that assignment.
    if (!GetUserId().empty())
        SetFactContext(CONTEXT_VALUE_USER_ID, GetUserId());
    SetKernelSessionId(_user_context.data().kernel_session_id());

    ScheduleRefresh(response.refresh_after_seconds());
    // Goes online only after both contexts are stored, because IsSignedIn() wants the token and
    // the signature as well as this state.
    auth_state.set_state(_authorization_state_online);
    RequestFactsDump();
}

// Staying signed in, and signing out

bool AuthSessionUser::IsSignedIn() const
{
    // Refresh and sign-out present both contexts, so the state alone is not enough.
    return auth_state.get_state() == _authorization_state_online && !request_context_main.token().empty() &&
           !_user_context.signature().empty();
}

template <class Request>
Request AuthSessionUser::MakeSignedInRequest() const
{
    Request request;
    *request.mutable_user_context() = _user_context;
    *request.mutable_request_context() = request_context_main;
    return request;
}

void AuthSessionUser::ScheduleRefresh(int64_t seconds)
{
    // With 300 seconds at tick 1,000,000 the refresh falls due at 1,300,000. A huge delay stops at
    // the largest tick, where a wrapped sum would lie in the past and be due at once. Zero
    // seconds, as RequestRefresh() passes, makes it due at the next Update().
    _next_refresh_tick = SaturatingAdd(OsGetSignedTickCount(), SecondsToMs(seconds));
}

void AuthSessionUser::Refresh()
{
    // Cleared before the call, or each following Update() would send another refresh. A current
    // answer sets it again.
    _next_refresh_tick.reset();

    const auto on_refresh = [this](const RefreshUserResponse& response, bool is_current) {
        if (!is_current)
            return;
        // Only the request context is renewed; the user context and its signature stay those of
        // the sign-in.
        request_context_main = response.request_context();
        ScheduleRefresh(response.refresh_after_seconds());
    };
    CallAuthorization(_api.RefreshUser, MakeSignedInRequest<RefreshUserRequest>(), OnAnswer(on_refresh),
                      {.priority = true});
}

void AuthSessionUser::SignOut()
{
    // Has to run before ResetAuthorization(), which clears the user context: after that
    // IsSignedIn() is false and no request would be sent.
    if (IsSignedIn())
        CallAuthorization(_api.SignOutUser, MakeSignedInRequest<SignOutUserRequest>(), nullptr, {.priority = true});
}

void AuthSessionUser::DisconnectServices()
{
    AuthSessionDispatched::DisconnectServices();
    // Takes back the facts set during the sign-in. The account name is among them for a developer
    // login only, yet its key is removed whatever the provider was.
    for (const ContextValue key : {CONTEXT_VALUE_USER_ID, CONTEXT_VALUE_ENVIRONMENT_ID, CONTEXT_VALUE_ACCOUNT_NAME})
        RemoveFactContext(key);
}

void AuthSessionUser::ResetAuthorization()
{
    AuthSessionDispatched::ResetAuthorization();
    // The credential goes too, so the next sign-in needs a new request. The external identity
    // token is left alone and can be read until another sign-in replaces it.
    _connect_request = {};
    _user_context.Clear();
    // A tick left over from this sign-in would otherwise start a refresh early in the next one.
    _next_refresh_tick.reset();
}

} // namespace Quill
