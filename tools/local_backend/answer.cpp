// Turns the outcome of a call into the bytes of its reply, as planned.

#include "local_backend/answer.h"

namespace LocalBackend {

namespace {

std::string HeadOf(const Status& status, std::size_t body_size)
{
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/grpc\r\n";
    head += "Content-Length: " + std::to_string(body_size) + "\r\n";
    head += "grpc-status: " + std::to_string(status.code) + "\r\n";
    if (!status.message.empty())
        head += "grpc-message: " + status.message + "\r\n";
    return head + "\r\n";
}

std::string BodyOf(std::string response, const Plan& plan)
{
    for (const auto& edit : plan.edits)
        edit(response);

    std::string body = Frame(response);
    if (plan.is_truncated)
        body.pop_back();
    return body;
}

HttpReply ReplyOf(Outcome outcome, const Plan& plan)
{
    if (plan.raw)
        return {.bytes = *plan.raw, .closes_connection = true};

    const Status status = plan.failure.value_or(outcome.status);
    // It promises a body even for a failure, which has none: else the reply would be complete.
    if (plan.is_cut)
        return {.bytes = HeadOf(status, Frame(outcome.response).size()), .closes_connection = true};

    const std::string body = plan.failure || status.code != 0 ? "" : BodyOf(std::move(outcome.response), plan);
    return {.bytes = HeadOf(status, body.size()) + body};
}

} // namespace

void Exchange::ChangePlan(const std::function<void(Plan&)>& change)
{
    std::unique_lock lock(_mutex);
    change(_plan);
    ReplyIfDue(std::move(lock));
}

void Exchange::Arrive(Outcome outcome, Responder responder)
{
    std::unique_lock lock(_mutex);
    _has_arrived = true;
    _outcome = std::move(outcome);
    _responder = std::move(responder);
    ReplyIfDue(std::move(lock));
}

bool Exchange::IsToFail() const
{
    const std::lock_guard lock(_mutex);
    return _plan.failure.has_value();
}

bool Exchange::HasArrived() const
{
    const std::lock_guard lock(_mutex);
    return _has_arrived;
}

void Exchange::ReplyIfDue(std::unique_lock<std::mutex> lock)
{
    if (!_responder || _plan.is_held)
        return;

    const Responder responder = std::exchange(_responder, nullptr);
    const Plan plan = std::exchange(_plan, {});
    Outcome outcome = std::move(_outcome);
    // An edit is the test's code, and may use the backend or this very answer.
    lock.unlock();
    responder(ReplyOf(std::move(outcome), plan));
}

} // namespace LocalBackend
