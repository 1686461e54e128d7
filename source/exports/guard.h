// The guard that every exported function with work to do goes through. No exception gets past it into the game.

#pragma once

#include "quill.h"

#include <mutex>
#include <type_traits>

namespace Quill {

/// What an export answers when its work throws, which is when memory has run out.
template <class Result>
constexpr Result FailureResult()
{
    if constexpr (std::is_same_v<Result, ErrorCode>)
        return SDK_INTERNAL_ERROR;
    else
        return Result();
}

/// For the few exports that any thread may call, and that never wait.
template <class Work>
auto GuardAnyThread(Work&& work) noexcept
{
    const ApiCall call;
    try
    {
        return work();
    }
    catch (...)
    {
        return FailureResult<decltype(work())>();
    }
}

template <class Work>
auto Guard(Work&& work) noexcept
{
    const std::lock_guard lock(GetCoreLock());
    return GuardAnyThread(work);
}

} // namespace Quill
