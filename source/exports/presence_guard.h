// The guard of the exports that work on a client's presence: parties, matchmaking and other users' presence.

#pragma once

#include "exports/guard.h"
#include "quill_session/component_presence/quill_session_component_presence.h"
#include "quill_session/quill_auth_session_client.h"

#include <type_traits>

namespace Quill {

/// What `work` answers for a presence.
template <class Work>
using PresenceWorkResult = std::invoke_result_t<Work&, PresenceService&>;

/// What the game is told: an Error as its normalised code, anything else as it is. So a plain number, which may be a
/// code, a state or a count, names its refusal, as it does in Guard().
template <class Work>
using PresenceResult =
    std::conditional_t<std::is_same_v<PresenceWorkResult<Work>, Error>, ErrorCode, PresenceWorkResult<Work>>;

/// `work` on the presence of a session, answering PresenceResult.
template <class Work>
auto OnPresence(Work& work)
{
    return [&work](AuthSessionClient& session) -> PresenceResult<Work> {
        PresenceService& presence = session.GetPresence();
        if constexpr (std::is_same_v<PresenceWorkResult<Work>, Error>)
            return work(presence).NormalizedCode();
        else
            return work(presence);
    };
}

/// Runs `work` on the presence of `client`. Without such a client, the answer is `refuse`'s.
template <class Refusal, class Work>
requires RefusalOf<Refusal, PresenceResult<Work>>
auto GuardPresence(velda5_session* client, const Refusal& refuse, Work&& work) noexcept
{
    return GuardSession(Client{client}, refuse, OnPresence(work));
}

/// The same for a result that refuses by itself.
template <class Work>
requires RefusesByItself<PresenceResult<Work>>
auto GuardPresence(velda5_session* client, Work&& work) noexcept
{
    return GuardSession(Client{client}, OnPresence(work));
}

} // namespace Quill
