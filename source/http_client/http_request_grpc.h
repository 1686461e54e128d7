// The request table, which owns the calls in flight and finishes them inside the tick. It is for the game's thread.

#pragma once

#include "grpc_light/http_agent.h"
#include "grpc_light/queueprocessor.h"
#include "quill_os/quill_memory.h"

#include <array>
#include <cstddef>
#include <optional>

namespace Quill {

/// What the table knows of a call. A call that is destroyed unfinished tells nobody.
class UnaryCallBase
{
public:
    virtual ~UnaryCallBase() = default;

    virtual CallTag GetTag() const = 0;
    virtual CompletionQueue& GetCompletionQueue() = 0;
    /// True for the calls that the facts flush finishes itself. They must run none of the game's callbacks.
    virtual bool IsFinishedByFlush() const = 0;

    /// Sends the call. When it throws, nothing has been sent.
    virtual void Start() = 0;
    /// The call's own step between its completion and Finish().
    virtual void OnTagCompleted() = 0;
    /// Tells the outcome to whoever made the call. It has not `started` if the table had no slot for it.
    virtual void Finish(bool started) = 0;
};

class RequestTable
{
public:
    static void Create();
    /// The calls in flight are never finished. The HTTP agent must have ended.
    static void Destroy() noexcept;

    /// Starts the call if that leaves three slots free; otherwise finishes it at once, as not started.
    static void Submit(Owned<UnaryCallBase> cqrequest);
    /// The same without the reserve, which is kept for token refresh and sign-out.
    static void SubmitPriority(Owned<UnaryCallBase> cqrequest);

    /// True from a call's submission until its Finish() has returned.
    /// A call that found no slot is finished inside its submission, so it is not pending once that returns.
    /// No tag, where a caller remembers none yet, is not pending.
    static bool IsPending(std::optional<CallTag> tag);
    static bool HasPending();

    /// Once a frame: finishes the calls that have completed.
    static void Sweep();

    /// The facts flush's view of the table: only the calls that it finishes itself. It may run inside a Sweep().
    ///
    /// While it exists those calls may take the reserve, because the flush cannot free the slots of any others.
    class Flush
    {
    public:
        Flush();
        ~Flush();
        Flush(const Flush&) = delete;
        Flush& operator=(const Flush&) = delete;

        bool HasPending() const;
        void Sweep() const;
    };

private:
    /// No more than the agent has, whose slots are free earlier than ours: a call that we accept finds one there.
    static constexpr std::size_t SLOT_COUNT = MAX_PARALLEL_HTTP_QUERIES;

    enum SlotState
    {
        QSTATEX1_FREE,
        QSTATEX1_BUSY,
    };

    struct Slot
    {
        void Start(Owned<UnaryCallBase> cqrequest);
        void FinishIfCompleted();

        SlotState m_queryProcessState = QSTATEX1_FREE;
        Owned<UnaryCallBase> m_payload;
    };

    static void Submit(Owned<UnaryCallBase> cqrequest, std::size_t reserve);

    template <class Predicate>
    static bool HasCall(Predicate predicate);
    template <class Predicate>
    static void Sweep(Predicate predicate);

    std::array<Slot, SLOT_COUNT> _slots;
};

} // namespace Quill
