// Other users' presence: the roster of presence, and its users query, which also tells the game session that each
// player is in.

#include "Errors/ErrorCode.pb.h"
#include "Presence/PresenceService.stub.h"
#include "local_backend/services.h"

namespace LocalBackend {

using namespace Velda::Api::Errors;
using namespace Velda::Api::Presence;

void PresenceRoster::Connect(const std::string& user_id, const std::string& static_property)
{
    if (_on_start_over)
        _on_start_over(user_id);
    _connected.insert_or_assign(user_id, static_property);
}

void PresenceRoster::Disconnect(const std::string& user_id)
{
    if (_on_start_over)
        _on_start_over(user_id);
    _connected.erase(user_id);
}

bool PresenceRoster::IsConnected(const std::string& user_id) const
{
    return _connected.contains(user_id);
}

UserPresenceData PresenceRoster::PresenceOf(const std::string& user_id) const
{
    UserPresenceData data;
    data.set_user_id(user_id);
    if (const auto found = _connected.find(user_id); found != _connected.end())
    {
        data.set_is_online(true);
        data.set_is_invitable(true);
        data.set_static_data(found->second);
    }
    return data;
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
        {
            UserPresenceData& data = *response.add_data() = world.presence.PresenceOf(user_id);
            if (const auto session = world.matchmake.SessionOf(user_id); session && data.is_online())
                *data.mutable_session() = *session;
        }
        return response;
    });
}

} // namespace LocalBackend
