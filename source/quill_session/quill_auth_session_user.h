// A session that signs a player in with one of the identity providers, keeps the token fresh, and signs out.

#pragma once

#include "quill_session/quill_auth_session_dispatched.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace Quill {

using Velda::Api::Infrastructure::Context::UserContext;

enum class ProviderType
{
    NONE,
    DEVELOPER,
    STEAM,
    EPIC_ONLINE_SERVICES,
    XBOX,
    XBOX_XSTORE,
    PSN_CODE,
    PSN_TOKEN,
    NINTENDO,
    STADIA,
    // The platform alone has these.
    OCULUS,
    SECONDARY,
};

/// The sign-in that the game has asked for.
struct ConnectRequest
{
    ProviderType provider_type = ProviderType::NONE;
    /// The provider's login, ticket, token, code or nonce.
    std::string token{};
    /// The Microsoft Store's token.
    std::string second_token{};
    /// The PlayStation Network's issuer id, or the Oculus user id.
    uint64_t number = 0;
};

/// A Steam ticket as the backend reads it: "[20,0,255]".
std::string FormatSteamTicket(std::span<const uint8_t> ticket);

class AuthSessionUser : public AuthSessionDispatched
{
public:
    /// The sign-in starts with the next frame, and only then is the credential looked at.
    ErrorCode Connect(ConnectRequest request);
    void Disconnect() final;
    void Update() override;

    /// These two are empty while nobody is signed in.
    const UserContext& GetUserContext() const { return _user_context; }
    const std::string& GetUserId() const { return _user_context.data().user_identity(); }
    /// Of the last sign-in.
    const std::string& GetExternalIdentityToken() const { return _external_identity_token; }

    /// What another session presents to sign in as the same player; empty while nobody is signed in.
    std::string CreatePrimaryToken() const;

protected:
    using AuthSessionDispatched::AuthSessionDispatched;

    void DisconnectServices() override;
    void ResetAuthorization() final;

private:
    void OnEnvironmentAccepted(const EnvironmentInfo& environment) final;
    void StartSignIn() final;
    template <class Request, class Response, class Fill>
    void SignInWith(Method<Request, Response> method, const char* empty_token_message, Fill fill);
    void OnSignIn(const Velda::Api::Auth::SignInResponse& response, bool is_current);

    bool IsSignedIn() const;
    template <class Request>
    Request MakeSignedInRequest() const;

    void ScheduleRefresh(int64_t seconds);
    void RequestRefresh() final { ScheduleRefresh(0); }
    void Refresh();
    void SignOut() final;

    ConnectRequest _connect_request;
    UserContext _user_context;
    std::string _external_identity_token;
    /// None while a refresh is on its way.
    std::optional<int64_t> _next_refresh_tick;
};

} // namespace Quill
