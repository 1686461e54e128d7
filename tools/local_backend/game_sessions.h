// The game sessions that clients create and dedicated servers host: who belongs to each, what the server has decided
// about them, and the servers' polls for member events, which wait until there is news.

#pragma once

#include "ServerManagerScheduler/PendingSession.pb.h"
#include "SessionControl/SessionControlContracts.pb.h"
#include "local_backend/router.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace LocalBackend {

using Velda::Api::Infrastructure::Context::ServerContext;
using Velda::Api::SessionControl::GetSessionMemberEventsResponse;

struct Member
{
    std::string user_id;
    /// The key of the member's event, under which the server gives its verdict.
    std::string key;
    Velda::Api::SessionControl::KeyContainer key_info;
    Velda::Api::SessionControl::AcceptStatus status = Velda::Api::SessionControl::ACCEPT_STATUS_PENDING;
};

struct GameSession
{
    std::string data_center_id;
    std::string server_data;
    /// What its server signs in and activates with.
    Velda::Api::SessionControl::PendingSession pending;
    /// Issued when the server signs in with the ticket; empty before.
    ServerContext server_context;
    /// A development server manager has taken it, for a server of its own.
    bool is_handed_out = false;
    bool is_activated = false;
    bool is_finished = false;
    Velda::Api::SessionControl::ServerInfo server_info;
    std::vector<Member> members;
    /// An event's id is its position, counted from 1.
    std::vector<Velda::Api::SessionControl::SessionMemberEvent> events;
};

class GameSessions
{
public:
    using Clock = std::chrono::steady_clock;

    explicit GameSessions(std::chrono::milliseconds hold) : _hold(hold) {}

    /// Its references stay valid.
    GameSession& Add(GameSession session) { return _sessions.emplace_back(std::move(session)); }
    const std::deque<GameSession>& All() const { return _sessions; }
    std::deque<GameSession>& All() { return _sessions; }

    /// What a dedicated server needs to host each game session that no server has finished, in the order of creation.
    std::vector<Velda::Api::SessionControl::PendingSession> Pending() const;

    /// Throws a Refusal with `code` when none matches.
    GameSession& Find(const std::function<bool(const GameSession&)>& is_wanted, uint32_t code, const char* message);

    /// Answers at once if the session has events after `last_event_id` or is finished, and otherwise when it has, or
    /// when the hold has passed.
    void Poll(GameSession& session, int64_t last_event_id, Reply<GetSessionMemberEventsResponse> reply);
    /// Answers the polls of a session that has news.
    void Notify(const GameSession& session);

    /// Answers the polls that have waited long enough.
    void Expire(Clock::time_point now);
    /// When the next poll is due; far ahead when there is none.
    Clock::time_point NextDeadline() const;

private:
    struct HeldPoll
    {
        const GameSession* session;
        int64_t last_event_id;
        Clock::time_point deadline;
        Reply<GetSessionMemberEventsResponse> reply;
    };

    static bool HasNews(const GameSession& session, int64_t last_event_id);
    static void Answer(const HeldPoll& poll);

    const std::chrono::milliseconds _hold;
    std::deque<GameSession> _sessions;
    std::vector<HeldPoll> _polls;
};

} // namespace LocalBackend
