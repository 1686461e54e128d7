// The development server managers: they sign in as tools, register, and each poll takes the oldest game session that no
// server hosts yet. The tool sign-in is here and not with the players', because only managers use it.

#include "Auth/AuthorizationService.stub.h"
#include "Errors/ErrorCode.pb.h"
#include "ServerManagerConfiguration/DevDSMConfigurationService.stub.h"
#include "local_backend/services.h"

#include <algorithm>
#include <map>
#include <memory>

namespace LocalBackend {

namespace {

using namespace Velda::Api::ServerManagerConfiguration;
using Velda::Api::Auth::AuthorizationApi;
using Velda::Api::Auth::SignInToolRequest;
using Velda::Api::Auth::SignInToolResponse;
using Velda::Api::Errors::NOT_FOUND;

constexpr int32_t REFRESH_AFTER_SECONDS = 2;
constexpr int64_t TOOL_LIFETIME_MS = 3600'000;

class ServerManagers
{
public:
    explicit ServerManagers(World& world) : _world(world) {}

    SignInToolResponse SignIn(const SignInToolRequest& request, const Call&)
    {
        ToolContextData tool;
        tool.set_title_id(request.title().title_id());

        SignInToolResponse response;
        *response.mutable_tool_context() = _world.sign_ins.Begin(std::move(tool));
        response.mutable_request_context()->set_token(_world.sign_ins.IssueToken(response.tool_context()));
        for (const auto& service : request.versions())
            *response.add_endpoints() = _world.EndpointOf(service);
        response.set_date(Now());
        response.set_expires_at(Now() + TOOL_LIFETIME_MS);
        return response;
    }

    RegisterResponse Register(const RegisterRequest& request, const Call& call)
    {
        RegisterResponse response;
        response.set_id("dsm-" + std::to_string(++_last_id));
        _tool_by_manager[response.id()] = _world.sign_ins.Authenticate(call, request.context());
        return response;
    }

    GetPendingSessionsResponse GetPendingSessions(const GetPendingSessionsRequest& request, const Call& call)
    {
        CheckManager(call, request.context(), request.server_manager_id());

        GetPendingSessionsResponse response;
        response.set_refresh_after_seconds(REFRESH_AFTER_SECONDS);
        auto& sessions = _world.game_sessions.All();
        const auto waiting = std::ranges::find_if(sessions, [](const GameSession& session) {
            return !session.is_handed_out && !session.is_activated && !session.is_finished;
        });
        if (waiting != sessions.end())
        {
            waiting->is_handed_out = true;
            *response.add_sessions() = waiting->pending;
        }
        return response;
    }

    UnregisterResponse Unregister(const UnregisterRequest& request, const Call& call)
    {
        CheckManager(call, request.context(), request.id());
        _tool_by_manager.erase(request.id());
        return {};
    }

private:
    /// That the caller has registered the manager.
    void CheckManager(const Call& call, const ToolContext& context, const std::string& id) const
    {
        const std::string tool = _world.sign_ins.Authenticate(call, context);
        const auto manager = _tool_by_manager.find(id);
        if (manager == _tool_by_manager.end() || manager->second != tool)
            throw Refusal(NOT_FOUND, "No such server manager is registered.");
    }

    World& _world;
    /// The kernel session id of the tool's sign-in.
    std::map<std::string, std::string> _tool_by_manager;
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
