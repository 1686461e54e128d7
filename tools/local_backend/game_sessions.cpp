// Finding game sessions, and holding the servers' polls.

#include "local_backend/game_sessions.h"

#include <algorithm>

namespace LocalBackend {

namespace {

/// Long enough to be "never" for a poll, short enough for any clock's arithmetic.
constexpr std::chrono::hours FAR_AHEAD(1);

} // namespace

std::vector<Velda::Api::SessionControl::PendingSession> GameSessions::Pending() const
{
    std::vector<Velda::Api::SessionControl::PendingSession> pending;
    for (const GameSession& session : _sessions)
    {
        if (!session.is_finished)
            pending.push_back(session.pending);
    }
    return pending;
}

GameSession& GameSessions::Find(const std::function<bool(const GameSession&)>& is_wanted, uint32_t code,
                                const char* message)
{
    const auto found = std::ranges::find_if(_sessions, is_wanted);
    if (found == _sessions.end())
        throw Refusal(code, message);
    return *found;
}

bool GameSessions::HasNews(const GameSession& session, int64_t last_event_id)
{
    return session.is_finished || static_cast<int64_t>(session.events.size()) > last_event_id;
}

void GameSessions::Answer(const HeldPoll& poll)
{
    const GameSession& session = *poll.session;
    const auto size = static_cast<int64_t>(session.events.size());
    const int64_t first = std::clamp<int64_t>(poll.last_event_id, 0, size);

    GetSessionMemberEventsResponse response;
    for (int64_t index = first; index < size; ++index)
        *response.add_events() = session.events[static_cast<std::size_t>(index)];
    response.set_last_event_id(std::max(poll.last_event_id, size));
    poll.reply(response);
}

void GameSessions::Poll(GameSession& session, int64_t last_event_id, Reply<GetSessionMemberEventsResponse> reply)
{
    HeldPoll poll{&session, last_event_id, Clock::now() + _hold, std::move(reply)};
    if (HasNews(session, last_event_id))
        Answer(poll);
    else
        _polls.push_back(std::move(poll));
}

void GameSessions::Notify(const GameSession& session)
{
    std::erase_if(_polls, [&](const HeldPoll& poll) {
        if (poll.session != &session || !HasNews(session, poll.last_event_id))
            return false;
        Answer(poll);
        return true;
    });
}

void GameSessions::Expire(Clock::time_point now)
{
    std::erase_if(_polls, [&](const HeldPoll& poll) {
        if (poll.deadline > now)
            return false;
        Answer(poll);
        return true;
    });
}

GameSessions::Clock::time_point GameSessions::NextDeadline() const
{
    const auto earliest = std::ranges::min_element(_polls, {}, &HeldPoll::deadline);
    return earliest != _polls.end() ? earliest->deadline : Clock::now() + FAR_AHEAD;
}

} // namespace LocalBackend
