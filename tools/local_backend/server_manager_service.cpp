// The development server managers: they sign in as tools, register, and each poll takes the oldest pending session.
// The tool sign-in is here and not with the players', because only managers use it.

#include "Auth/AuthorizationService.stub.h"
#include "Errors/ErrorCode.pb.h"
#include "ServerManagerConfiguration/DevDSMConfigurationService.stub.h"
#include "local_backend/services.h"

#include <map>
#include <memory>

namespace LocalBackend {

namespace {

using namespace Velda::Api::ServerManagerConfiguration;
using Velda::Api::Auth::AuthorizationApi;
using Velda::Api::Auth::SignInToolRequest;
using Velda::Api::Auth::SignInToolResponse;
using Velda::Api::Errors::NOT_FOUND;
using Velda::Api::Errors::UNAUTHENTICATED;
using Velda::Api::Infrastructure::Context::ToolContext;

constexpr int32_t REFRESH_AFTER_SECONDS = 2;
constexpr int64_t TOOL_LIFETIME_MS = 3600'000;

class ServerManagers
{
public:
    explicit ServerManagers(World& world) : _world(world) {}

    SignInToolResponse SignIn(const SignInToolRequest& request, const Call&)
    {
        SignInToolResponse response;
        ToolContext& tool = *response.mutable_tool_context();
        tool.mutable_data()->set_title_id(request.title().title_id());
        tool.mutable_data()->set_kernel_session_id(_world.sign_ins.IssueSecret("tool-session"));
        tool.set_signature(_world.sign_ins.IssueSecret("tool-signature"));
        const std::string token = _world.sign_ins.IssueSecret("tool-token");
        response.mutable_request_context()->set_token(token);
        for (const auto& service : request.versions())
            *response.add_endpoints() = _world.EndpointOf(service);
        response.set_date(Now());
        response.set_expires_at(Now() + TOOL_LIFETIME_MS);

        _tools[tool.signature()] = tool;
        _signature_by_token[token] = tool.signature();
        return response;
    }

    RegisterResponse Register(const RegisterRequest& request, const Call& call)
    {
        const std::string& tool = Authenticate(call, request.context());
        RegisterResponse response;
        response.set_id("dsm-" + std::to_string(++_last_id));
        _managers[response.id()] = {tool, request.version()};
        return response;
    }

    GetPendingSessionsResponse GetPendingSessions(const GetPendingSessionsRequest& request, const Call& call)
    {
        FindManager(call, request.context(), request.server_manager_id());
        GetPendingSessionsResponse response;
        response.set_refresh_after_seconds(REFRESH_AFTER_SECONDS);
        if (!_world.pending_sessions.empty())
        {
            *response.add_sessions() = std::move(_world.pending_sessions.front());
            _world.pending_sessions.pop_front();
        }
        return response;
    }

    UnregisterResponse Unregister(const UnregisterRequest& request, const Call& call)
    {
        FindManager(call, request.context(), request.id());
        _managers.erase(request.id());
        return {};
    }

private:
    struct Manager
    {
        /// The signature of the tool that has registered it.
        std::string tool;
        std::string version;
    };

    /// The tool's signature. Checks that the context is one that was issued here, with the token of its sign-in.
    const std::string& Authenticate(const Call& call, const ToolContext& context) const
    {
        const auto tool = _tools.find(context.signature());
        const auto token = _signature_by_token.find(call.bearer_token);
        if (tool == _tools.end() || tool->second.SerializeAsString() != context.SerializeAsString() ||
            token == _signature_by_token.end() || token->second != context.signature())
            throw Refusal(UNAUTHENTICATED, "The call carries no tool sign-in of this backend.");
        return tool->first;
    }

    const Manager& FindManager(const Call& call, const ToolContext& context, const std::string& id) const
    {
        const std::string& tool = Authenticate(call, context);
        const auto manager = _managers.find(id);
        if (manager == _managers.end() || manager->second.tool != tool)
            throw Refusal(NOT_FOUND, "No such server manager is registered.");
        return manager->second;
    }

    World& _world;
    std::map<std::string, ToolContext> _tools;
    std::map<std::string, std::string> _signature_by_token;
    std::map<std::string, Manager> _managers;
    int _last_id = 0;
};

} // namespace

void AddServerManagerService(Router& router, World& world)
{
    const auto service = std::make_shared<ServerManagers>(world);
    router.Add(AuthorizationApi::SignInTool, std::bind_front(&ServerManagers::SignIn, service));
    router.Add(DevDSMConfigurationApi::Register, std::bind_front(&ServerManagers::Register, service));
    router.Add(DevDSMConfigurationApi::GetPendingSessions,
               std::bind_front(&ServerManagers::GetPendingSessions, service));
    router.Add(DevDSMConfigurationApi::Unregister, std::bind_front(&ServerManagers::Unregister, service));
}

} // namespace LocalBackend
