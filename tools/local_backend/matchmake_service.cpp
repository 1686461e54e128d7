// The matchmake methods of presence. Each change of a player's matchmaking reaches that player as a session update
// (push type 3), and reaches the other members of its game session as a change of their session. Creating, joining
// and leaving answer with a correlation id at once, and the outcome follows as a user update (push type 1). Nothing is
// pushed unless a player asked for a change, so nothing follows right behind a Connect answer.

#include "Errors/ErrorCode.pb.h"
#include "Presence/PresenceService.stub.h"
#include "Push/Presence/Presence.pb.h"
#include "local_backend/services.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace LocalBackend {

std::optional<GameSessionData> MatchmakeSessions::SessionOf(const std::string& user_id) const
{
    const auto player = players.find(user_id);
    if (player == players.end() || player->second.state != Velda::Api::Presence::MATCHMAKE_STATE_GAME)
        return std::nullopt;
    return sessions.at(player->second.session_id);
}

namespace {

using namespace Velda::Api::Errors;
using namespace Velda::Api::Presence;
using namespace Velda::Api::Push::Presence;
using Velda::Api::Push::PUSH_MESSAGE_TYPE_PRESENCE_SESSION_UPDATE;
using Velda::Api::Push::PUSH_MESSAGE_TYPE_PRESENCE_USER_UPDATE;

class Matchmaking
{
public:
    explicit Matchmaking(World& world) : _world(world), _state(world.matchmake) {}

    MatchmakeStartResponse Start(const MatchmakeStartRequest& request, const Call& call)
    {
        const std::string caller = Authenticate(call, request.context());
        MatchmakePlayer& player = _state.players[caller];
        if (player.state != MATCHMAKE_STATE_NONE)
            throw Refusal(FAILED_PRECONDITION, "The player is queued or in a game already.");
        player.state = MATCHMAKE_STATE_QUEUE;
        player.play_list_id = request.options().options().playlist_id();

        PresenceSessionUpdate update;
        update.set_state(MATCHMAKE_STATE_QUEUE);
        update.mutable_queue_data()->set_play_list_id(player.play_list_id);
        PushSession(caller, update);
        return {};
    }

    MatchmakeStopResponse Stop(const MatchmakeStopRequest& request, const Call& call)
    {
        const std::string caller = Authenticate(call, request.context());
        MatchmakePlayer& player = _state.players[caller];
        if (player.state != MATCHMAKE_STATE_QUEUE)
            throw Refusal(FAILED_PRECONDITION, "The player is not queued.");
        player = {};
        PushSession(caller, {});
        return {};
    }

    MatchmakeSessionCreateResponse Create(const MatchmakeSessionCreateRequest& request, const Call& call)
    {
        const std::string caller = Authenticate(call, request.context());
        MatchmakeSessionCreateResponse response;
        response.set_correlation_id(NextOperation());
        if (_state.players[caller].state == MATCHMAKE_STATE_GAME)
        {
            PushResult(caller, response.correlation_id(), FAILED_PRECONDITION);
            return response;
        }

        const std::string id = "session-" + std::to_string(++_state.last_session);
        GameSessionData& session = _state.sessions[id];
        session.set_id(id);
        *session.mutable_settings() = request.options().settings();
        *session.mutable_variants() = request.options().variants();
        SessionMember& owner = *session.add_session_members();
        owner.set_user_id(caller);
        owner.set_is_owner(true);
        _state.play_lists[id] = request.options().options().playlist_id();

        Enter(caller, session);
        PushResult(caller, response.correlation_id(), SUCCESS);
        return response;
    }

    MatchmakeSessionJoinResponse Join(const MatchmakeSessionJoinRequest& request, const Call& call)
    {
        const std::string caller = Authenticate(call, request.context());
        MatchmakeSessionJoinResponse response;
        response.set_correlation_id(NextOperation());
        const auto found = _state.sessions.find(request.session_id());
        if (found == _state.sessions.end() || _state.players[caller].state == MATCHMAKE_STATE_GAME)
        {
            PushResult(caller, response.correlation_id(),
                       found == _state.sessions.end() ? NOT_FOUND : FAILED_PRECONDITION);
            return response;
        }

        GameSessionData& session = found->second;
        SessionMember& joined = *session.add_session_members();
        joined.set_user_id(caller);
        TellAll(session, Changes(session, {{PRESENCE_SESSION_MEMBER_UPDATE_TYPE_ADD, joined}}), caller);
        Enter(caller, session);
        PushResult(caller, response.correlation_id(), SUCCESS);
        return response;
    }

    MatchmakeSessionLeaveResponse Leave(const MatchmakeSessionLeaveRequest& request, const Call& call)
    {
        const std::string caller = Authenticate(call, request.context());
        MatchmakeSessionLeaveResponse response;
        response.set_correlation_id(NextOperation());
        if (!_state.SessionOf(caller))
        {
            PushResult(caller, response.correlation_id(), FAILED_PRECONDITION);
            return response;
        }
        Remove(caller, GAME_SESSION_ID_CHANGE_REASON_LEAVE);
        PushResult(caller, response.correlation_id(), SUCCESS);
        return response;
    }

    MatchmakeSessionRemoveMembersResponse RemoveMembers(const MatchmakeSessionRemoveMembersRequest& request,
                                                        const Call& call)
    {
        const std::string caller = Authenticate(call, request.context());
        GameSessionData& session = OwnedSession(caller);
        for (const std::string& user_id : request.user_id())
            if (user_id != caller && MemberOf(session, user_id))
                Remove(user_id, GAME_SESSION_ID_CHANGE_REASON_KICK);
        return {};
    }

    MatchmakeSessionSetOwnerResponse SetOwner(const MatchmakeSessionSetOwnerRequest& request, const Call& call)
    {
        const std::string caller = Authenticate(call, request.context());
        GameSessionData& session = OwnedSession(caller);
        SessionMember* next = MemberOf(session, request.user_id());
        if (!next)
            throw Refusal(NOT_FOUND, "No such member.");
        SessionMember& owner = *MemberOf(session, caller);
        owner.set_is_owner(false);
        next->set_is_owner(true);
        TellAll(session, Changes(session, {{PRESENCE_SESSION_MEMBER_UPDATE_TYPE_UPDATE, owner},
                                           {PRESENCE_SESSION_MEMBER_UPDATE_TYPE_UPDATE, *next}}));
        return {};
    }

    MatchmakeSessionSetSettingsResponse SetSettings(const MatchmakeSessionSetSettingsRequest& request, const Call& call)
    {
        GameSessionData& session = OwnedSession(Authenticate(call, request.context()));
        *session.mutable_settings() = request.settings();
        PresenceSessionUpdate update = Changes(session, {});
        *update.mutable_game_data()->mutable_settings() = session.settings();
        TellAll(session, update);
        return {};
    }

    MatchmakeSessionSetDataResponse SetData(const MatchmakeSessionSetDataRequest& request, const Call& call)
    {
        GameSessionData& session = OwnedSession(Authenticate(call, request.context()));
        session.set_data(request.data());
        PresenceSessionUpdate update = Changes(session, {});
        update.mutable_game_data()->mutable_data()->set_data(session.data());
        TellAll(session, update);
        return {};
    }

    MatchmakeSessionSetVariantsResponse SetVariants(const MatchmakeSessionSetVariantsRequest& request, const Call& call)
    {
        GameSessionData& session = OwnedSession(Authenticate(call, request.context()));
        *session.mutable_variants() = request.variants();
        PresenceSessionUpdate update = Changes(session, {});
        *update.mutable_game_data()->mutable_variants() = session.variants();
        TellAll(session, update);
        return {};
    }

    MatchmakeSessionSetMemberDataResponse SetMemberData(const MatchmakeSessionSetMemberDataRequest& request,
                                                        const Call& call)
    {
        const std::string caller = Authenticate(call, request.context());
        GameSessionData& session = SessionOrRefuse(caller);
        SessionMember& member = *MemberOf(session, caller);
        member.set_data(request.member_data());
        TellAll(session, Changes(session, {{PRESENCE_SESSION_MEMBER_UPDATE_TYPE_UPDATE, member}}));
        return {};
    }

private:
    using MemberChange = std::pair<PresenceSessionMemberUpdateType, SessionMember>;

    std::string Authenticate(const Call& call, const Velda::Api::Infrastructure::Context::UserContext& context) const
    {
        return _world.sign_ins.Authenticate(call, context);
    }

    std::string NextOperation() { return "operation-" + std::to_string(++_state.last_operation); }

    GameSessionData& SessionOrRefuse(const std::string& user_id)
    {
        const MatchmakePlayer& player = _state.players[user_id];
        if (player.state != MATCHMAKE_STATE_GAME)
            throw Refusal(FAILED_PRECONDITION, "The player is in no game session.");
        return _state.sessions.at(player.session_id);
    }

    GameSessionData& OwnedSession(const std::string& user_id)
    {
        GameSessionData& session = SessionOrRefuse(user_id);
        if (!MemberOf(session, user_id)->is_owner())
            throw Refusal(PERMISSION_DENIED, "Only the session's owner may do that.");
        return session;
    }

    static SessionMember* MemberOf(GameSessionData& session, const std::string& user_id)
    {
        auto& members = *session.mutable_session_members();
        const auto found = std::ranges::find(members, user_id, &SessionMember::user_id);
        return found != members.end() ? &*found : nullptr;
    }

    /// A change of the session as its members see it: the same id, and these members.
    PresenceSessionUpdate Changes(const GameSessionData& session, const std::vector<MemberChange>& members) const
    {
        PresenceSessionUpdate update;
        update.set_state(MATCHMAKE_STATE_GAME);
        update.mutable_id()->set_id(session.id());
        PresenceSessionGameData& game = *update.mutable_game_data();
        for (const auto& [type, member] : members)
        {
            PresenceSessionMemberUpdate& change = *game.add_members_update();
            change.set_update_type(type);
            *change.mutable_member_data() = member;
        }
        return update;
    }

    /// The player is in the session now, and learns all of it.
    void Enter(const std::string& user_id, const GameSessionData& session)
    {
        _state.players[user_id] = {MATCHMAKE_STATE_GAME, {}, session.id()};
        std::vector<MemberChange> members;
        for (const SessionMember& member : session.session_members())
            members.emplace_back(PRESENCE_SESSION_MEMBER_UPDATE_TYPE_ADD, member);
        PresenceSessionUpdate update = Changes(session, members);
        update.mutable_id()->set_reason(GAME_SESSION_ID_CHANGE_REASON_JOIN);
        PresenceSessionGameData& game = *update.mutable_game_data();
        game.mutable_play_list_id()->set_data(_state.play_lists[session.id()]);
        game.mutable_data()->set_data(session.data());
        *game.mutable_settings() = session.settings();
        *game.mutable_variants() = session.variants();
        PushSession(user_id, update);
    }

    /// The player leaves its session for `reason`; when the owner leaves, the longest member leads. An empty session
    /// ends.
    void Remove(const std::string& user_id, GameSessionIdChangeReason reason)
    {
        GameSessionData& session = SessionOrRefuse(user_id);
        auto& members = *session.mutable_session_members();
        const auto leaving = std::ranges::find(members, user_id, &SessionMember::user_id);
        std::vector<MemberChange> changes{{PRESENCE_SESSION_MEMBER_UPDATE_TYPE_REMOVE, *leaving}};
        const bool was_owner = leaving->is_owner();
        members.erase(leaving);
        _state.players[user_id] = {};

        PresenceSessionUpdate left;
        left.mutable_id()->set_id(session.id());
        left.mutable_id()->set_reason(reason);
        PushSession(user_id, left);

        if (members.empty())
        {
            const std::string id = session.id();
            _state.play_lists.erase(id);
            _state.sessions.erase(id);
            return;
        }
        if (was_owner)
        {
            members[0].set_is_owner(true);
            changes.emplace_back(PRESENCE_SESSION_MEMBER_UPDATE_TYPE_UPDATE, members[0]);
        }
        TellAll(session, Changes(session, changes));
    }

    void TellAll(const GameSessionData& session, const PresenceSessionUpdate& update, const std::string& except = {})
    {
        for (const SessionMember& member : session.session_members())
            if (member.user_id() != except)
                PushSession(member.user_id(), update);
    }

    void PushSession(const std::string& user_id, const PresenceSessionUpdate& update)
    {
        _world.push.PushUpdate<PresenceSessionUpdateVersion>(user_id, PUSH_MESSAGE_TYPE_PRESENCE_SESSION_UPDATE,
                                                             update);
    }

    void PushResult(const std::string& user_id, const std::string& correlation_id, ErrorCode code)
    {
        PresenceUserUpdate update;
        update.mutable_long_operation_result()->set_correlation_id(correlation_id);
        update.mutable_long_operation_result()->set_result_code(code);
        _world.push.PushUpdate<PresenceUserUpdateVersion>(user_id, PUSH_MESSAGE_TYPE_PRESENCE_USER_UPDATE, update);
    }

    World& _world;
    MatchmakeSessions& _state;
};

} // namespace

void AddMatchmakeService(Router& router, World& world)
{
    const auto service = std::make_shared<Matchmaking>(world);
    router.Add(PresenceApi::MatchmakeStart, std::bind_front(&Matchmaking::Start, service));
    router.Add(PresenceApi::MatchmakeStop, std::bind_front(&Matchmaking::Stop, service));
    router.Add(PresenceApi::MatchmakeSessionCreate, std::bind_front(&Matchmaking::Create, service));
    router.Add(PresenceApi::MatchmakeSessionJoin, std::bind_front(&Matchmaking::Join, service));
    router.Add(PresenceApi::MatchmakeSessionLeave, std::bind_front(&Matchmaking::Leave, service));
    router.Add(PresenceApi::MatchmakeSessionRemoveMembers, std::bind_front(&Matchmaking::RemoveMembers, service));
    router.Add(PresenceApi::MatchmakeSessionSetOwner, std::bind_front(&Matchmaking::SetOwner, service));
    router.Add(PresenceApi::MatchmakeSessionSetSettings, std::bind_front(&Matchmaking::SetSettings, service));
    router.Add(PresenceApi::MatchmakeSessionSetData, std::bind_front(&Matchmaking::SetData, service));
    router.Add(PresenceApi::MatchmakeSessionSetMemberData, std::bind_front(&Matchmaking::SetMemberData, service));
    router.Add(PresenceApi::MatchmakeSessionSetVariants, std::bind_front(&Matchmaking::SetVariants, service));
}

} // namespace LocalBackend
