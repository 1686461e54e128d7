// Deferred: the one-shot result of an asynchronous operation. There is no queue and no lock in it: routines run inside
// the call that settles it, or inside the call that attaches them if the result is there already.

#pragma once

#include "quill_os/quill_log.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace Quill {

/// The code is the producer's own, which need not be an ErrorCode.
struct dsDEFER_ERROR
{
    uint32_t code = 0;
    std::string text;
};

/// A link of a chain: Deferred, routines, Deferred, and so on. Each link owns the next, and nothing points back.
template <class T>
class DeferredReceiver : public std::enable_shared_from_this<DeferredReceiver<T>>
{
public:
    using SuccessRoutine = std::function<void(const T&)>;
    using FailureRoutine = std::function<void(const dsDEFER_ERROR&)>;

    virtual ~DeferredReceiver() = default;
    virtual void Resolve(const T& value) = 0;
    virtual void Reject(const dsDEFER_ERROR& error) = 0;
};

/// Runs one of two routines, either of which may be empty, and passes the result on.
template <class T>
class DeferredRoutines final : public DeferredReceiver<T>
{
public:
    using typename DeferredReceiver<T>::SuccessRoutine;
    using typename DeferredReceiver<T>::FailureRoutine;

    DeferredRoutines(SuccessRoutine on_success, FailureRoutine on_failure)
        : _on_success(std::move(on_success)), _on_failure(std::move(on_failure))
    {}

    void SetNext(std::shared_ptr<DeferredReceiver<T>> next) { _next = std::move(next); }

    void Resolve(const T& value) override
    {
        if (_on_success)
            _on_success(value);
        if (_next)
            _next->Resolve(value);
    }

    void Reject(const dsDEFER_ERROR& error) override
    {
        if (_on_failure)
            _on_failure(error);
        if (_next)
            _next->Reject(error);
    }

private:
    SuccessRoutine _on_success;
    FailureRoutine _on_failure;
    std::shared_ptr<DeferredReceiver<T>> _next;
};

template <class T>
class Deferred;

template <class T>
std::shared_ptr<Deferred<T>> MakeDeferred()
{
    return std::make_shared<Deferred<T>>();
}

template <class T>
std::shared_ptr<DeferredRoutines<T>> MakeDeferredRoutines(typename DeferredReceiver<T>::SuccessRoutine on_success,
                                                          typename DeferredReceiver<T>::FailureRoutine on_failure)
{
    return std::make_shared<DeferredRoutines<T>>(std::move(on_success), std::move(on_failure));
}

/// Made by MakeDeferred(). The first result stands; a second is an assertion. Dropped while pending, it calls nothing.
template <class T>
class Deferred final : public DeferredReceiver<T>
{
public:
    using typename DeferredReceiver<T>::SuccessRoutine;
    using typename DeferredReceiver<T>::FailureRoutine;

    bool IsCalled() const { return _state != State::PENDING; }
    bool IsAssigned() const { return cbRoutines.IsAssigned(); }

    void Resolve(const T& value) override { Settle(State::RESOLVED, _value, value); }
    void Reject(const dsDEFER_ERROR& error) override { Settle(State::FAILED, _error, error); }
    void Resolve(T&& value) { Settle(State::RESOLVED, _value, std::move(value)); }
    void Reject(dsDEFER_ERROR&& error) { Settle(State::FAILED, _error, std::move(error)); }
    void SetError(uint32_t code, std::string text) { Reject({code, std::move(text)}); }

    /// A pending Deferred takes one set of routines: a second set is an assertion, and replaces the first.
    void Then(std::shared_ptr<DeferredRoutines<T>> routines)
    {
        if (IsCalled())
            return Dispatch(std::move(routines));

        Q3L_ASSERT(!cbRoutines.IsAssigned());
        cbRoutines.routines = std::move(routines);
    }

    /// Attaches routines, and returns a Deferred that gets the same result once they have run.
    std::shared_ptr<Deferred> Chain(SuccessRoutine on_success, FailureRoutine on_failure)
    {
        auto routines = MakeDeferredRoutines<T>(std::move(on_success), std::move(on_failure));
        auto next = MakeDeferred<T>();
        routines->SetNext(next);
        Then(std::move(routines));
        return next;
    }

private:
    enum class State
    {
        PENDING,
        RESOLVED,
        FAILED,
    };

    struct Attachment
    {
        bool IsAssigned() const { return routines != nullptr; }

        std::shared_ptr<DeferredRoutines<T>> routines;
    };

    template <class Stored, class Result>
    void Settle(State state, Stored& stored, Result&& result)
    {
        if (!Q3L_ASSERT(!IsCalled() && "Deferred was already called"))
            return;
        stored = std::forward<Result>(result);
        _state = state;
        Dispatch(cbRoutines.routines);
    }

    void Dispatch(std::shared_ptr<DeferredRoutines<T>> routines)
    {
        if (!Q3L_ASSERT(IsCalled()) || !routines)
            return;

        // A routine may drop the last outside reference while it still reads our result.
        const auto self = this->shared_from_this();
        if (_state == State::FAILED)
            routines->Reject(_error);
        else
            routines->Resolve(_value);
    }

    Attachment cbRoutines;
    State _state = State::PENDING;
    T _value{};
    dsDEFER_ERROR _error;
};

} // namespace Quill
