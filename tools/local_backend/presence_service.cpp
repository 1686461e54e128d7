// Presence: who is connected, with which push token and static property (kept in the world's roster). A connection
// carries the token of the player's push stream, which later pushes go under. Connect pushes nothing to the player: the
// client drops party and session updates until it has the answer, which is read only after the stream's frames of the
// same moment. Its end, and every new connection, take the player out of its party (the roster tells the parties).

#include "Errors/ErrorCode.pb.h"
#include "Presence/PresenceService.stub.h"
#include "local_backend/services.h"

#include <memory>

namespace LocalBackend {

namespace {

using namespace Velda::Api::Errors;
using namespace Velda::Api::Presence;

class Presence
{
public:
    explicit Presence(World& world) : _world(world) {}

    ConnectResponse Connect(const ConnectRequest& request, const Call& call)
    {
        const std::string caller = _world.sign_ins.Authenticate(call, request.context());
        if (!_world.push.IsCurrentToken(caller, request.push_token()))
            throw Refusal(FAILED_PRECONDITION, "The push token is not that of the player's stream.");
        _world.presence.Connect(caller, request.static_property());
        return {};
    }

    DisconnectResponse Disconnect(const DisconnectRequest& request, const Call& call)
    {
        _world.presence.Disconnect(_world.sign_ins.Authenticate(call, request.context()));
        return {};
    }

private:
    World& _world;
};

} // namespace

void AddPresenceService(Router& router, World& world)
{
    const auto service = std::make_shared<Presence>(world);
    router.Add(PresenceApi::Connect, std::bind_front(&Presence::Connect, service));
    router.Add(PresenceApi::Disconnect, std::bind_front(&Presence::Disconnect, service));
}

} // namespace LocalBackend
