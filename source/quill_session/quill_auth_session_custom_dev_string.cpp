// The exchange of the custom developer string.

#include "quill_session/quill_auth_session_custom_dev_string.h"

namespace Quill {

using namespace Velda::Api::Auth;

ErrorCode AuthSessionCustomDevString::Request(std::string token, ResultCallback callback)
{
    return Connect([&] {
        xstsClientToken = std::move(token);
        resultCallback = std::move(callback);
    });
}

void AuthSessionCustomDevString::Disconnect()
{
    q3l_log("QUILL/CORE: disconnect custom dev string called");
    QueueDisconnect(SUCCESS, "Disconnect called");
}

void AuthSessionCustomDevString::OnLateEnvironmentInfo()
{
    Q3L_ASSERT(auth_state.get_state() == _authorization_state_waiting_for_eds);
}

void AuthSessionCustomDevString::StartSignIn()
{
    if (xstsClientToken.empty())
        return QueueDisconnect(SDK_INVALID_PARAMETER, "Token is empty.");

    GetCustomDeveloperStringMsStoreRequest request;
    FillSignInData(*request.mutable_data());
    request.set_xsts_client_token(xstsClientToken);
    CallAuthorization(_api.GetCustomDeveloperStringMsStore, request,
                      OnAnswer(std::bind_front(&AuthSessionCustomDevString::OnCustomDeveloperString, this)));
}

void AuthSessionCustomDevString::OnCustomDeveloperString(const GetCustomDeveloperStringMsStoreResponse& response,
                                                         bool is_current)
{
    if (!is_current)
        return;

    if (const ResultCallback callback = std::exchange(resultCallback, nullptr))
        BestEffort([&] { callback(response.custom_developer_string().c_str()); });
    QueueDisconnect(SUCCESS, "");
}

void AuthSessionCustomDevString::ResetAuthorization()
{
    AuthSessionDispatched::ResetAuthorization();
    xstsClientToken.clear();
    resultCallback = nullptr;
}

} // namespace Quill
