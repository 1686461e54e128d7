// Who is connected to presence, and what other players see of each: online and invitable while connected, with the
// static property that they connected with. The users query adds the game session that matchmaking has them in.

#pragma once

#include "Presence/MatchmakeStatus.pb.h"

#include <map>
#include <string>

namespace LocalBackend {

using Velda::Api::Presence::UserPresenceData;

class PresenceRoster
{
public:
    void Connect(const std::string& user_id, const std::string& static_property);
    void Disconnect(const std::string& user_id);
    bool IsConnected(const std::string& user_id) const;
    /// Of a connected player; throws for another.
    const std::string& StaticPropertyOf(const std::string& user_id) const { return _connected.at(user_id); }

    /// What another player sees of the player, but for the game session. Of one who is not connected, only the id.
    UserPresenceData PresenceOf(const std::string& user_id) const;

private:
    /// The static property of each connected player.
    std::map<std::string, std::string> _connected;
};

} // namespace LocalBackend
