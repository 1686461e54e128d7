// The guard that every exported function with work to do goes through. No exception gets past it into the game.

#pragma once

#include "quill.h"
#include "quill_sessions.h"

#include <functional>
#include <mutex>
#include <type_traits>

namespace Quill {

/// What an export answers when it cannot do its work: `code` for an export with a code, and otherwise 0, false, null
/// or nothing.
template <class Result>
constexpr Result Refusal(ErrorCode code)
{
    if constexpr (std::is_same_v<Result, ErrorCode>)
        return code;
    else
        return Result();
}

/// For the few exports that any thread may call, and that never wait.
template <class Work>
auto GuardAnyThread(Work&& work) noexcept
{
    // Its objects may have ended, and its state belongs to a thread that is still running.
    if (IsAbandoned())
        return Refusal<decltype(work())>(SDK_INVALID_STATE);
    const ApiCall call;
    try
    {
        return work();
    }
    catch (...)
    {
        // Memory has run out.
        return Refusal<decltype(work())>(SDK_INTERNAL_ERROR);
    }
}

template <class Work>
auto Guard(Work&& work) noexcept
{
    const std::lock_guard lock(GetCoreLock());
    return GuardAnyThread(work);
}

/// Finds the client session of a handle, which may be anything. A session of which there is only one is found by its
/// member of the registry, as in `&ApiRegistry::custom_dev_string`.
struct Client
{
    AuthSessionClient* operator()(const ApiRegistry& registry) const
    {
        const int32_t index = registry.IndexOfClient(handle);
        return index >= 0 ? registry.clients[static_cast<std::size_t>(index)] : nullptr;
    }

    const velda5_session* handle;
};

/// Guard() for work on the session that `find` finds in the registry. Without one, the result is `absent`.
template <class Find, class Absent, class Work>
auto GuardSession(Find find, Absent absent, Work&& work) noexcept
{
    return Guard([&] {
        const ApiRegistry* registry = GetApiRegistry();
        auto* session = registry ? std::invoke(find, *registry) : nullptr;
        using Result = decltype(std::invoke(work, *session));
        return session ? std::invoke(work, *session) : static_cast<Result>(absent);
    });
}

/// The same with the usual result: SDK_NOT_INITIALIZED for a code, and otherwise 0, null or nothing.
template <class Find, class Work>
auto GuardSession(Find find, Work&& work) noexcept
{
    using Result = decltype(std::invoke(work, *std::invoke(find, *GetApiRegistry())));
    if constexpr (std::is_same_v<Result, ErrorCode>)
        return GuardSession(find, SDK_NOT_INITIALIZED, work);
    else if constexpr (std::is_void_v<Result>)
        return GuardSession(find, nullptr, work);
    else
        return GuardSession(find, Result(), work);
}

} // namespace Quill
