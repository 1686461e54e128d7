// The answer to one call, and the ways in which a test can hold, fail or garble it.

#pragma once

#include "local_backend/router.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace LocalBackend {

/// What is to become of an answer. By default it leaves at once, as the service gave it.
struct Plan
{
    bool is_held = false;
    std::optional<Status> failure;
    /// Each changes the serialized response.
    std::vector<std::function<void(std::string&)>> edits;
    bool is_truncated = false;
    bool is_cut = false;
    std::optional<std::string> raw;
};

/// Where a plan and a call meet, in either order. The reply leaves as soon as the call has arrived and is not held.
class Exchange
{
public:
    void ChangePlan(const std::function<void(Plan&)>& change);
    void Arrive(Outcome outcome, Responder responder);

    bool IsToFail() const;
    bool HasArrived() const;

private:
    void ReplyIfDue(std::unique_lock<std::mutex> lock);

    mutable std::mutex _mutex;
    Plan _plan;
    bool _has_arrived = false;
    Outcome _outcome;
    /// Set from the arrival until the reply.
    Responder _responder;
};

/// A handle that any thread may copy and use, also after the backend is gone. Steer an answer before its call is made,
/// or while it is held: once it has left, nothing changes it. Only Release() ends a hold.
template <class Response>
class Answer
{
public:
    explicit Answer(std::shared_ptr<Exchange> exchange) : _exchange(std::move(exchange)) {}

    /// The service handles the request when it arrives, but the answer waits.
    Answer Hold() const { return Set(&Plan::is_held, true); }
    Answer Release() const { return Set(&Plan::is_held, false); }

    /// Answers with this status and no body. If the request is yet to arrive, the service never sees it.
    Answer Fail(uint32_t code, std::string message = {}) const
    {
        return Set(&Plan::failure, Status{code, std::move(message)});
    }

    /// Changes the response, unless the call fails. `edit` runs as the answer leaves, possibly on the backend's thread.
    Answer Edit(std::function<void(Response&)> edit) const
    {
        _exchange->ChangePlan([&](Plan& plan) {
            plan.edits.push_back([edit](std::string& bytes) {
                Response response;
                response.ParseFromString(bytes);
                edit(response);
                bytes = response.SerializeAsString();
            });
        });
        return *this;
    }

    /// Leaves out the last byte of the response's frame, in a reply that is otherwise sound.
    Answer Truncate() const { return Set(&Plan::is_truncated, true); }

    /// Closes the connection between the headers and the body. A client would retry if it had received nothing at all.
    Answer Cut() const { return Set(&Plan::is_cut, true); }

    /// Sends exactly these bytes, whatever else is planned, and closes the connection.
    Answer Raw(std::string bytes) const { return Set(&Plan::raw, std::move(bytes)); }

    /// Once true, the request is among the backend's Requests() and the service has done its work.
    bool HasArrived() const { return _exchange->HasArrived(); }

private:
    template <class Field, class Value>
    Answer Set(Field Plan::*field, Value value) const
    {
        _exchange->ChangePlan([&](Plan& plan) { plan.*field = std::move(value); });
        return *this;
    }

    std::shared_ptr<Exchange> _exchange;
};

} // namespace LocalBackend
