// A UDP echo endpoint on the loopback address: each datagram goes back to its sender unchanged. A test can drop,
// garble, hold or empty the answer to any one datagram, or have it come from another port.

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace LocalBackend {

class EchoExchange;
struct EchoPlan;

/// A handle that any thread may copy and use, also after the responder is gone. Steer an answer before its datagram
/// arrives, or while it is held: once it has left, nothing changes it. Only Release() ends a hold.
class EchoAnswer
{
public:
    explicit EchoAnswer(std::shared_ptr<EchoExchange> exchange) : _exchange(std::move(exchange)) {}

    /// No answer at all.
    EchoAnswer Drop() const;
    /// The answer waits; with the test's clock moved meanwhile, it is a late one.
    EchoAnswer Hold() const;
    EchoAnswer Release() const;
    /// Changes the bytes that go back.
    EchoAnswer Garble(std::function<void(std::string&)> edit) const;
    /// An empty datagram goes back.
    EchoAnswer Empty() const;
    /// The answer comes from another port of the same host, as from a stranger.
    EchoAnswer FromStranger() const;

    bool HasArrived() const;
    /// Its datagram has arrived and the answer has left, been dropped, or is held: on the loopback address, an answer
    /// that has left waits in its receiver's socket.
    bool IsSettled() const;

private:
    EchoAnswer Set(bool EchoPlan::*flag, bool value) const;

    std::shared_ptr<EchoExchange> _exchange;
};

/// Serves on a thread of its own for as long as it exists. Any thread may use it.
class EchoResponder
{
public:
    /// Throws if it cannot listen.
    EchoResponder();
    ~EchoResponder();
    EchoResponder(const EchoResponder&) = delete;
    EchoResponder& operator=(const EchoResponder&) = delete;

    /// On 127.0.0.1.
    uint16_t Port() const;

    /// Claims the answer to the first datagram that is yet to arrive and not claimed already.
    EchoAnswer Next();

    /// Every datagram that has arrived, in order, also those whose answers were dropped or are held.
    std::vector<std::string> Datagrams() const;

private:
    struct State;

    std::unique_ptr<State> _state;
};

} // namespace LocalBackend
