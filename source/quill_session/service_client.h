// The base of every service component: it binds the component to its session and to its backend service. It holds no
// state, so all that it answers is the session's of that moment.

#pragma once

#include "quill_session/quill_auth_session_server.h"
#include "quill_session/quill_auth_session_user.h"

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace Quill {

using Texts = Vector<std::string>;

/// The completion of an operation that has no result but its error, which is {0, ""} for success.
using ErrorCallback = std::function<void(const Error& error)>;
/// The completion of one that has. After a failure the result is empty.
template <class Result>
using ResultCallback = std::function<void(const Error& error, const Result& result)>;

/// Logs the warning for an operation's bad argument, and gives the operation's result.
ErrorCode Refuse(const char* warning);

/// One check of an operation's argument, and the warning with which it refuses.
struct ArgumentCheck
{
    bool fails;
    const char* warning;
};

/// For the operations that look at their arguments before the session: the first check that fails refuses with
/// SDK_INVALID_PARAMETER after its warning, and after all of them a missing channel with SDK_NO_SERVICE_ENDPOINT.
ErrorCode CheckArgumentsThenChannel(std::initializer_list<ArgumentCheck> checks, const std::optional<Channel>& channel);

class ServiceClientBase
{
public:
    virtual ~ServiceClientBase() = default;
    ServiceClientBase(const ServiceClientBase&) = delete;
    ServiceClientBase& operator=(const ServiceClientBase&) = delete;

    /// Routines that end an operation with its completion. Of one that is empty, they make nothing.
    static CallRoutines<Message> Deliver(ErrorCallback done);

    /// The same with the result that `convert` makes of the response.
    template <class Result, class Response>
    static CallRoutines<Response> Deliver(ResultCallback<Result> done, Result (*convert)(const Response&))
    {
        if (!done)
            return {};

        auto on_success = [done, convert](const Response& response) {
            std::optional<Result> result;
            BestEffort([&] { result = convert(response); });
            result ? done({SUCCESS, ""}, *result) : done(OutOfMemory(), {});
        };
        auto on_failure = [done](const dsDEFER_ERROR& error) { done({error.code, error.text}, {}); };
        return {std::move(on_success), std::move(on_failure)};
    }

protected:
    /// `service_name` is a constant. The session, which outlives its components, announces the service at sign-in.
    ServiceClientBase(AuthSessionBase& owner, std::string_view service_name);

    bool IsSessionOnline() const { return session.GetConnectionState() == VELDA5_SERVICE_STATE::ONLINE; }

    /// None while the session is not online, or if its sign-in has named no endpoint for the service.
    std::optional<Channel> GetChannel(bool allowWhenDisconnecting = false) const;

    /// The session's Call(), with failures reported under the component's own name.
    template <class Request, class Response>
    CallTag Call(const Channel& channel, Method<Request, Response> method, const Request& request,
                 std::type_identity_t<CallRoutines<Response>> routines, CallOptions options = {})
    {
        if (options.error_name.empty())
            options.error_name = serviceName;
        return session.Call(channel, method, request, std::move(routines), options);
    }

    /// Call() on the service's channel. Without one nothing is sent and no routine runs, and the result is empty; the
    /// request is traced all the same, so that the log shows what was asked for before the refusal.
    template <class Request, class Response>
    std::optional<CallTag> CallOnChannel(Method<Request, Response> method, const Request& request,
                                         std::type_identity_t<CallRoutines<Response>> routines,
                                         CallOptions options = {})
    {
        const auto channel = GetChannel();
        if (channel)
            return Call(*channel, method, request, std::move(routines), options);
        TraceRequest(request, options);
        return std::nullopt;
    }

    AuthSessionBase& session;
    const std::string_view serviceName;
};

/// A component of a session that signs a player in.
class ServiceClient : public ServiceClientBase
{
protected:
    ServiceClient(AuthSessionUser& owner, std::string_view service_name)
        : ServiceClientBase(owner, service_name), ownerSession(owner)
    {}

    const UserContext& GetUserContext() const { return ownerSession.GetUserContext(); }
    const std::string& GetUserId() const { return ownerSession.GetUserId(); }

private:
    const AuthSessionUser& ownerSession;
};

/// A component of a game server's session.
class ServerServiceClient : public ServiceClientBase
{
protected:
    ServerServiceClient(AuthSessionServer& owner, std::string_view service_name)
        : ServiceClientBase(owner, service_name), server(owner)
    {}

    const ServerContext& GetServerContext() const { return server.GetServerContext(); }

    AuthSessionServer& server;
};

} // namespace Quill
