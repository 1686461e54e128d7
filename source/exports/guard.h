// The guard that every exported function with work to do goes through. No exception gets past it into the game, and
// no refusal reads as success.
//
// An export that cannot do its work answers as it does while the library is not started: a code, an empty text, an
// empty record, -1, or null where its header allows null. Only its codes tell why: its own where the library is not
// started or the session is not there, SDK_INVALID_STATE where the library has been abandoned at an unload, and
// SDK_INTERNAL_ERROR where memory has run out. Only a code, a flag and nothing have an answer of their own; every other
// export names its refusal, and one that does not fails to compile.

#pragma once

#include "quill.h"
#include "quill_sessions.h"

#include <concepts>
#include <functional>
#include <mutex>
#include <type_traits>

namespace Quill {

/// Why an export does not do its work.
enum class Refused
{
    /// The library is not started, this thread has asked for its end, or the export's session is not there.
    ABSENT,
    /// Left to a thread of its own at an unload, for the rest of the process.
    ABANDONED,
    OUT_OF_MEMORY,
};

/// Refuses with a code: `absent` for what is not there, and otherwise the code of the reason.
struct RefuseCode
{
    constexpr ErrorCode operator()(Refused why) const
    {
        switch (why)
        {
        case Refused::ABANDONED:
            return SDK_INVALID_STATE;
        case Refused::OUT_OF_MEMORY:
            return SDK_INTERNAL_ERROR;
        case Refused::ABSENT:
            break;
        }
        return absent;
    }

    ErrorCode absent = SDK_NOT_INITIALIZED;
};

/// Refuses with the same answer for every reason: a state, a count, an index, a text that is never null, or a pointer
/// whose header lets it be null.
template <class Answer>
struct RefuseWith
{
    constexpr Answer operator()(Refused /*why*/) const { return answer; }

    Answer answer;
};

/// An empty record of items, which is no allocation.
template <class Record>
inline constinit Record g_no_items{};

/// Refuses with a record, for an export whose header promises one but where memory has run out: a new record, which
/// `make` makes, for what is not there; `abandoned`, a constant record that is no allocation, once the library has been
/// abandoned; and null where memory has run out. An abandoned library releases nothing, so `abandoned` never reaches
/// the allocator.
template <class Record>
struct RefuseWithRecord
{
    Record* operator()(Refused why) const
    {
        switch (why)
        {
        case Refused::ABSENT:
            return make();
        case Refused::ABANDONED:
            return abandoned;
        case Refused::OUT_OF_MEMORY:
            break;
        }
        return nullptr;
    }

    Record* (*make)();
    Record* abandoned = &g_no_items<Record>;
};

/// The answer of its own that only these results have: the code, false, or nothing.
template <class Result>
concept RefusesByItself = std::same_as<Result, void> || std::same_as<Result, ErrorCode> || std::same_as<Result, bool>;

template <class Result>
requires RefusesByItself<Result>
constexpr auto DefaultRefusal()
{
    if constexpr (std::is_same_v<Result, ErrorCode>)
        return RefuseCode{};
    else
        return RefuseWith<std::conditional_t<std::is_void_v<Result>, std::nullptr_t, Result>>{};
}

template <class Refusal, class Result>
concept RefusalOf = std::invocable<const Refusal&, Refused> &&
    (std::is_void_v<Result> || std::convertible_to<std::invoke_result_t<const Refusal&, Refused>, Result>);

/// What `refuse` answers for `why`, as the export's result.
template <class Result, class Refusal>
constexpr Result Refuse(const Refusal& refuse, Refused why)
{
    if constexpr (std::is_void_v<Result>)
        static_cast<void>(refuse(why));
    else
        return static_cast<Result>(refuse(why));
}

/// For the few exports that any thread may call, and that never wait.
template <class Refusal, class Work>
requires RefusalOf<Refusal, std::invoke_result_t<Work&>>
auto GuardAnyThread(const Refusal& refuse, Work&& work) noexcept
{
    using Result = std::invoke_result_t<Work&>;
    // Its objects may have ended, and its state belongs to a thread that is still running.
    if (IsAbandoned())
        return Refuse<Result>(refuse, Refused::ABANDONED);
    const ApiCall call;
    try
    {
        return work();
    }
    catch (...)
    {
        // Memory has run out.
        return Refuse<Result>(refuse, Refused::OUT_OF_MEMORY);
    }
}

template <class Work>
requires RefusesByItself<std::invoke_result_t<Work&>>
auto GuardAnyThread(Work&& work) noexcept
{
    return GuardAnyThread(DefaultRefusal<std::invoke_result_t<Work&>>(), work);
}

template <class Refusal, class Work>
requires RefusalOf<Refusal, std::invoke_result_t<Work&>>
auto Guard(const Refusal& refuse, Work&& work) noexcept
{
    const std::lock_guard lock(GetCoreLock());
    return GuardAnyThread(refuse, work);
}

template <class Work>
requires RefusesByItself<std::invoke_result_t<Work&>>
auto Guard(Work&& work) noexcept
{
    return Guard(DefaultRefusal<std::invoke_result_t<Work&>>(), work);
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

/// The kind of session that `Find` finds.
template <class Find>
using FoundSession = std::remove_pointer_t<std::remove_cvref_t<std::invoke_result_t<Find&, const ApiRegistry&>>>;

/// What `Work` answers for the session that `Find` finds.
template <class Find, class Work>
using SessionResult = std::invoke_result_t<Work&, FoundSession<Find>&>;

/// Guard() for work on the session that `find` finds in the registry. Without one, the answer is `refuse`'s for
/// Refused::ABSENT.
template <class Find, class Refusal, class Work>
auto GuardSession(Find find, const Refusal& refuse, Work&& work) noexcept
{
    using Session = FoundSession<Find>;
    using Result = SessionResult<Find, Work>;
    return Guard(refuse, [&]() -> Result {
        const ApiRegistry* registry = GetApiRegistry();
        if (Session* session = registry ? std::invoke(find, *registry) : nullptr)
            return std::invoke(work, *session);
        return Refuse<Result>(refuse, Refused::ABSENT);
    });
}

/// The same for a result that refuses by itself: SDK_NOT_INITIALIZED for a code, false, or nothing.
template <class Find, class Work>
requires RefusesByItself<SessionResult<Find, Work>>
auto GuardSession(Find find, Work&& work) noexcept
{
    return GuardSession(find, DefaultRefusal<SessionResult<Find, Work>>(), work);
}

} // namespace Quill
