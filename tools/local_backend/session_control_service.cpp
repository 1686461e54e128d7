// Session control: clients list the data centres, create game sessions and poll for their admission; the game
// session's server activates it, waits for its members and decides about each. Every game session has one member, the
// client that created it.

#include "Auth/AuthorizationService.stub.h"
#include "Errors/ErrorCode.pb.h"
#include "SessionControl/SessionControlClientService.stub.h"
#include "SessionControl/SessionControlServerService.stub.h"
#include "local_backend/services.h"

#include <algorithm>
#include <memory>

namespace LocalBackend {

namespace {

using namespace Velda::Api::Errors;
using namespace Velda::Api::SessionControl;

constexpr int32_t REFRESH_AFTER_SECONDS = 1;
constexpr const char* LOCAL_DATA_CENTER = "local";
constexpr const char* ECHO_HOST = "127.0.0.1";

/// Key material with the bytes that a text could not hold.
std::string IssueKeyMaterial(SignIns& sign_ins, std::string_view kind)
{
    return sign_ins.IssueSecret(kind) + std::string("\0\xff", 2);
}

class SessionControl
{
public:
    /// The one data centre is probed at the backend's UDP echo endpoint.
    explicit SessionControl(World& world) : _world(world)
    {
        DataCenterEchoEndpoints& local = _world.data_centers.emplace_back();
        local.set_data_center_id(LOCAL_DATA_CENTER);
        EchoEndpoint& echo = *local.add_endpoints();
        echo.set_ip(ECHO_HOST);
        echo.set_port(_world.echo_port);
        echo.set_scheme(Velda::Api::EndpointDispatcher::ENDPOINT_SCHEME_UDP);
    }

    // The client's side

    GetDataCenterEchoEndpointsResponse GetDataCenters(const GetDataCenterEchoEndpointsV2Request& request,
                                                      const Call& call)
    {
        _world.sign_ins.Authenticate(call, request.user_context());
        GetDataCenterEchoEndpointsResponse response;
        for (const DataCenterEchoEndpoints& data_center : _world.data_centers)
            *response.add_endpoints() = data_center;
        return response;
    }

    CreateSessionResponse Create(const CreateSessionRequest& request, const Call& call)
    {
        const std::string user_id = _world.sign_ins.Authenticate(call, request.user_context());
        if (std::ranges::none_of(_world.data_centers,
                                 [&](const auto& each) { return each.data_center_id() == request.data_center_id(); }))
            throw Refusal(INVALID_ARGUMENT, "There is no such data centre.");

        GameSession& session = OpenGameSessionIn(_world, request.server_data());
        session.data_center_id = request.data_center_id();
        session.pending.set_version(request.client_version());
        session.pending.set_title_id(request.user_context().data().title_id());
        const PendingSession& pending = session.pending;

        Member& member = session.members.emplace_back();
        member.user_id = user_id;
        member.key = pending.game_session_id() + ':' + user_id;
        member.key_info.set_key(IssueKeyMaterial(_world.sign_ins, "key"));
        member.key_info.set_hash_key(IssueKeyMaterial(_world.sign_ins, "hash-key"));
        member.key_info.set_init_vector_value(IssueKeyMaterial(_world.sign_ins, "init-vector"));
        member.key_info.set_nonce(IssueKeyMaterial(_world.sign_ins, "nonce"));

        SessionMemberEvent& event = session.events.emplace_back();
        event.set_key(member.key);
        SessionMemberEventData& data = *event.mutable_data();
        // The server learns who the player is, but gets no credential of the player's.
        *data.mutable_server_user_context()->mutable_user_context()->mutable_data() = request.user_context().data();
        *data.mutable_backend_data()->mutable_key_info() = member.key_info;
        data.set_event_type(SESSION_MEMBER_EVENT_TYPE_ADD);

        CreateSessionResponse response;
        response.set_game_session_id(pending.game_session_id());
        return response;
    }

    /// The player's admission, with the key material once the server has accepted.
    GetServerInfoResponse GetServerInfo(const GetServerInfoRequest& request, const Call& call)
    {
        const std::string user_id = _world.sign_ins.Authenticate(call, request.user_context());
        const GameSession& session = _world.game_sessions.Find(
            [&](const GameSession& each) { return each.pending.game_session_id() == request.game_session_id(); },
            NOT_FOUND, "There is no such game session.");
        const auto member = std::ranges::find(session.members, user_id, &Member::user_id);
        if (member == session.members.end())
            throw Refusal(NOT_FOUND, "The player is no member of the game session.");

        GetServerInfoResponse response;
        response.set_refresh_after_seconds(REFRESH_AFTER_SECONDS);
        AcceptClientResult& result = *response.mutable_accept_client_result();
        result.set_status(member->status);
        if (member->status == ACCEPT_STATUS_ACCEPTED)
        {
            *result.mutable_data()->mutable_key_info() = member->key_info;
            *result.mutable_server_info() = session.server_info;
        }
        else if (member->status == ACCEPT_STATUS_REJECTED)
            result.mutable_data();
        return response;
    }

    // The server's side

    ActivateSessionResponse Activate(const ActivateSessionRequest& request, const Call& call)
    {
        GameSession& session = _world.game_sessions.Find(
            [&](const GameSession& each) {
                return !each.is_finished && !request.server_token().empty() &&
                       each.pending.server_token() == request.server_token();
            },
            UNAUTHENTICATED, "The server token was not issued by this backend.");
        _world.sign_ins.Authenticate(call, session.server_context);
        session.is_activated = true;
        session.server_info = request.server_info();

        ActivateSessionResponse response;
        *response.mutable_server_context() = session.server_context;
        response.set_server_data(session.server_data);
        return response;
    }

    void GetMemberEvents(const GetSessionMemberEventsRequest& request, const Call& call,
                         Reply<GetSessionMemberEventsResponse> reply)
    {
        GameSession& session = ActivatedSessionOf(request.server_context(), call);
        if (session.is_finished)
            throw Refusal(FAILED_PRECONDITION, "The game session is finished.");
        _world.game_sessions.Poll(session, request.last_event_id(), std::move(reply));
    }

    ProcessSessionMemberEventsResponse Process(const ProcessSessionMemberEventsRequest& request, const Call& call)
    {
        GameSession& session = ActivatedSessionOf(request.server_context(), call);
        if (session.is_finished)
            throw Refusal(FAILED_PRECONDITION, "The game session is finished.");
        for (const SessionMemberEventResult& result : request.list())
        {
            const auto member = std::ranges::find(session.members, result.key(), &Member::key);
            if (member != session.members.end())
                member->status = result.data().status();
        }
        return {};
    }

    FinishSessionResponse Finish(const FinishSessionRequest& request, const Call& call)
    {
        GameSession& session = ActivatedSessionOf(request.server_context(), call);
        session.is_finished = true;
        _world.game_sessions.Notify(session);
        return {};
    }

private:
    GameSession& ActivatedSessionOf(const ServerContext& context, const Call& call)
    {
        _world.sign_ins.Authenticate(call, context);
        GameSession& session = _world.game_sessions.Find(
            [&](const GameSession& each) { return each.server_context.signature() == context.signature(); },
            UNAUTHENTICATED, "The server context belongs to no game session.");
        if (!session.is_activated)
            throw Refusal(FAILED_PRECONDITION, "The game session has not been activated.");
        return session;
    }

    World& _world;
};

} // namespace

GameSession& OpenGameSessionIn(World& world, const std::string& server_data)
{
    GameSession session;
    session.data_center_id = LOCAL_DATA_CENTER;
    session.server_data = server_data;
    PendingSession& pending = session.pending;
    pending.set_game_session_id("game-session-" + std::to_string(world.game_sessions.All().size() + 1));
    Velda::Api::EndpointDispatcher::ServiceIdentity authorization;
    authorization.set_name(std::string(Velda::Api::Auth::AuthorizationApi::SERVICE_NAME));
    *pending.mutable_auth_endpoint() = world.EndpointOf(authorization);
    pending.set_velda_auth_ticket(world.sign_ins.IssueSecret("ticket"));
    pending.set_server_token(world.sign_ins.IssueSecret("server-token"));
    return world.game_sessions.Add(std::move(session));
}

void AddSessionControlServices(Router& router, World& world)
{
    const auto service = std::make_shared<SessionControl>(world);
    router.Add(SessionControlClientApi::GetDataCenterEchoEndpointsV2,
               std::bind_front(&SessionControl::GetDataCenters, service));
    router.Add(SessionControlClientApi::CreateSession, std::bind_front(&SessionControl::Create, service));
    router.Add(SessionControlClientApi::GetServerInfo, std::bind_front(&SessionControl::GetServerInfo, service));
    router.Add(SessionControlServerApi::ActivateSession, std::bind_front(&SessionControl::Activate, service));
    router.AddHeld(SessionControlServerApi::GetSessionMemberEvents,
                   std::bind_front(&SessionControl::GetMemberEvents, service));
    router.Add(SessionControlServerApi::ProcessSessionMemberEvents, std::bind_front(&SessionControl::Process, service));
    router.Add(SessionControlServerApi::FinishSession, std::bind_front(&SessionControl::Finish, service));
}

} // namespace LocalBackend
