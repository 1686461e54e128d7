// Who is connected to presence, and what other players see of each: online and invitable while connected, with the
// static property that they connected with. The users query adds the game session that matchmaking has them in.

#pragma once

#include "Presence/MatchmakeStatus.pb.h"

#include <functional>
#include <map>
#include <string>

namespace LocalBackend {

using Velda::Api::Presence::UserPresenceData;

class PresenceRoster
{
public:
    /// Both first run the hook, since the player's client then holds nothing of its presence any more: a connection
    /// is made only by a client that has started over, also when the end of the last one never arrived.
    void Connect(const std::string& user_id, const std::string& static_property);
    void Disconnect(const std::string& user_id);
    /// What runs with a player whose presence ends or starts again, so that the parties let go of the player.
    void OnStartOver(std::function<void(const std::string& user_id)> hook) { _on_start_over = std::move(hook); }
    bool IsConnected(const std::string& user_id) const;
    /// Of a connected player; throws for another.
    const std::string& StaticPropertyOf(const std::string& user_id) const { return _connected.at(user_id); }

    /// What another player sees of the player, but for the game session. Of one who is not connected, only the id.
    UserPresenceData PresenceOf(const std::string& user_id) const;

private:
    /// The static property of each connected player.
    std::map<std::string, std::string> _connected;
    std::function<void(const std::string& user_id)> _on_start_over;
};

} // namespace LocalBackend
