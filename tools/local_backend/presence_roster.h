// Who is connected to presence, and what other players see of each: the static property that the player connected
// with, whether they can be invited, and the game session that they are in. The party and matchmaking services keep the
// last two up to date; the users query reads them all.

#pragma once

#include "Presence/MatchmakeStatus.pb.h"
#include "Push/Presence/Presence.pb.h"

#include <map>
#include <optional>
#include <string>

namespace LocalBackend {

class PushStreams;

using Velda::Api::Presence::GameSessionData;
using Velda::Api::Presence::UserPresenceData;
using Velda::Api::Push::Presence::PresenceUserUpdate;

class PresenceRoster
{
public:
    void Connect(const std::string& user_id, const std::string& static_property);
    void Disconnect(const std::string& user_id);
    bool IsConnected(const std::string& user_id) const;

    /// Only a connected player is invitable, and only while nothing has said otherwise.
    void SetInvitable(const std::string& user_id, bool invitable) { _players[user_id].invitable = invitable; }
    /// The game session that the player is in, or none.
    void SetSession(const std::string& user_id, std::optional<GameSessionData> session);

    /// What another player sees of the player. Of one who is not connected, only the id.
    UserPresenceData PresenceOf(const std::string& user_id) const;

private:
    struct Player
    {
        bool connected = false;
        std::string static_property;
        bool invitable = true;
        std::optional<GameSessionData> session;
    };

    std::map<std::string, Player> _players;
};

/// Pushes the player's own update (invite events, a long operation's result) to their stream, with the next version of
/// its type. False when the player has no stream.
bool PushUserUpdate(PushStreams& push, const std::string& user_id, const PresenceUserUpdate& update);

} // namespace LocalBackend
