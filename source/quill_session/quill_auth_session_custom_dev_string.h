// A session for one exchange: it trades an Xbox user's token for the custom developer string, and disconnects itself.
// It is never online.

#pragma once

#include "quill_session/quill_auth_session_dispatched.h"

#include <functional>
#include <string>

namespace Quill {

class AuthSessionCustomDevString final : public AuthSessionDispatched
{
public:
    using ResultCallback = std::function<void(const char* text)>;

    explicit AuthSessionCustomDevString(SessionIdentity identity, const SignInApi& api = PLATFORM_SIGN_IN)
        : AuthSessionDispatched(std::move(identity), api)
    {}

    /// `callback` may be empty. It runs only on success; a failure is told by the change of state.
    ErrorCode Request(std::string token, ResultCallback callback);
    void Disconnect() override;

private:
    void OnLateEnvironmentInfo() override;
    void StartSignIn() override;
    void OnCustomDeveloperString(const Velda::Api::Auth::GetCustomDeveloperStringMsStoreResponse& response,
                                 bool is_current);
    void ResetAuthorization() override;

    std::string xstsClientToken;
    ResultCallback resultCallback;
};

} // namespace Quill
