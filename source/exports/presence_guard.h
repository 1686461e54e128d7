// The guard of the exports that work on a client's presence: parties, matchmaking and other users' presence.

#pragma once

#include "exports/guard.h"
#include "quill_session/component_presence/quill_session_component_presence.h"
#include "quill_session/quill_auth_session_client.h"

#include <cstdint>
#include <type_traits>

namespace Quill {

/// `work` on the presence of a session. An Error that it answers reaches the game as its normalised code; a number
/// reaches it as it is.
template <class Work>
auto OnPresence(Work& work)
{
    return [&work](AuthSessionClient& session) {
        PresenceService& presence = session.GetPresence();
        using Result = decltype(work(presence));
        if constexpr (std::is_same_v<Result, Error>)
            return work(presence).NormalizedCode();
        else if constexpr (std::is_same_v<Result, uint32_t>)
            return static_cast<ErrorCode>(work(presence));
        else
            return work(presence);
    };
}

/// Runs `work` on the presence of `client`. Without such a client, the answer is `refuse`'s.
template <class Refusal, class Work>
auto GuardPresence(velda5_session* client, const Refusal& refuse, Work&& work) noexcept
{
    return GuardSession(Client{client}, refuse, OnPresence(work));
}

/// The same for a result that refuses by itself.
template <class Work>
auto GuardPresence(velda5_session* client, Work&& work) noexcept
{
    return GuardSession(Client{client}, OnPresence(work));
}

} // namespace Quill
