// The guard of the exports that work on a client's presence: parties, matchmaking and other users' presence.

#pragma once

#include "exports/guard.h"
#include "quill_session/component_presence/quill_session_component_presence.h"
#include "quill_session/quill_auth_session_client.h"

#include <cstdint>
#include <type_traits>

namespace Quill {

/// Runs `work` on the presence of `client`. An Error that it answers reaches the game as its normalised code; a number
/// reaches it as it is. Without such a client, a code is SDK_NOT_INITIALIZED and anything else the empty value.
template <class Work>
auto GuardPresence(velda5_session* client, Work&& work) noexcept
{
    return GuardSession(Client{client}, [&](AuthSessionClient& session) {
        PresenceService& presence = session.GetPresence();
        using Result = decltype(work(presence));
        if constexpr (std::is_same_v<Result, Error>)
            return work(presence).NormalizedCode();
        else if constexpr (std::is_same_v<Result, uint32_t>)
            return static_cast<ErrorCode>(work(presence));
        else
            return work(presence);
    });
}

} // namespace Quill
