// Other users' presence: the roster of presence, and its users query.

#include "Errors/ErrorCode.pb.h"
#include "Presence/PresenceService.stub.h"
#include "local_backend/services.h"

namespace LocalBackend {

using namespace Velda::Api::Errors;
using namespace Velda::Api::Presence;

void PresenceRoster::Connect(const std::string& user_id, const std::string& static_property)
{
    Player& player = _players[user_id];
    player.connected = true;
    player.static_property = static_property;
}

void PresenceRoster::Disconnect(const std::string& user_id)
{
    if (const auto found = _players.find(user_id); found != _players.end())
        found->second.connected = false;
}

bool PresenceRoster::IsConnected(const std::string& user_id) const
{
    const auto found = _players.find(user_id);
    return found != _players.end() && found->second.connected;
}

void PresenceRoster::SetSession(const std::string& user_id, std::optional<GameSessionData> session)
{
    _players[user_id].session = std::move(session);
}

UserPresenceData PresenceRoster::PresenceOf(const std::string& user_id) const
{
    UserPresenceData data;
    data.set_user_id(user_id);
    const auto found = _players.find(user_id);
    if (found == _players.end() || !found->second.connected)
        return data;

    const Player& player = found->second;
    data.set_is_online(true);
    data.set_is_invitable(player.invitable);
    data.set_static_data(player.static_property);
    if (player.session)
        *data.mutable_session() = *player.session;
    return data;
}

bool PushUserUpdate(PushStreams& push, const std::string& user_id, const PresenceUserUpdate& update)
{
    const auto type = Velda::Api::Push::PUSH_MESSAGE_TYPE_PRESENCE_USER_UPDATE;
    Velda::Api::Push::Presence::PresenceUserUpdateVersion payload;
    payload.set_version(push.NextVersion(user_id, type));
    *payload.mutable_update() = update;
    return payload.version() != 0 && push.Push(user_id, type, payload);
}

namespace {

/// As many as one query may name.
constexpr int MAX_QUERY_IDS = 63;

} // namespace

void AddUsersPresenceService(Router& router, World& world)
{
    router.Add(PresenceApi::GetUsersPresence, [&world](const GetUsersPresenceRequest& request, const Call& call) {
        world.sign_ins.Authenticate(call, request.context());
        if (request.users().empty() || request.users_size() > MAX_QUERY_IDS)
            throw Refusal(INVALID_ARGUMENT, "A query names 1 to 63 users.");
        GetUsersPresenceResponse response;
        for (const std::string& user_id : request.users())
            *response.add_data() = world.presence.PresenceOf(user_id);
        return response;
    });
}

} // namespace LocalBackend
