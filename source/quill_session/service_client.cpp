// What the service components share.

#include "quill_session/service_client.h"

namespace Quill {

ErrorCode Refuse(const char* warning)
{
    q3l_log(warning);
    return SDK_INVALID_PARAMETER;
}

ErrorCode CheckArgumentsThenChannel(std::initializer_list<ArgumentCheck> checks, const std::optional<Channel>& channel)
{
    for (const ArgumentCheck& check : checks)
    {
        if (check.fails)
            return Refuse(check.warning);
    }
    return channel ? SUCCESS : SDK_NO_SERVICE_ENDPOINT;
}

ServiceClientBase::ServiceClientBase(AuthSessionBase& owner, std::string_view service_name)
    : session(owner), serviceName(service_name)
{
    session.RegisterService(serviceName);
}

std::optional<Channel> ServiceClientBase::GetChannel(bool allowWhenDisconnecting) const
{
    const bool is_disconnecting = session.GetConnectionState() == VELDA5_SERVICE_STATE::DISCONNECTING;
    if (IsSessionOnline() || (is_disconnecting && allowWhenDisconnecting))
        return session.GetServiceChannel(serviceName);
    return std::nullopt;
}

CallRoutines<Message> ServiceClientBase::Deliver(ErrorCallback done)
{
    if (!done)
        return {};

    auto on_success = [done](const Message& /*response*/) { done({SUCCESS, ""}); };
    auto on_failure = [done](const dsDEFER_ERROR& error) { done({error.code, error.text}); };
    return {std::move(on_success), std::move(on_failure)};
}

} // namespace Quill
