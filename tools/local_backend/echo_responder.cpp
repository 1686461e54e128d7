// The echo endpoint: one thread that waits for datagrams, and answers that leave from whichever thread makes them due.

#include "local_backend/echo_responder.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <mutex>
#include <queue>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace LocalBackend {

namespace {

/// The largest datagram of UDP over IPv4.
constexpr std::size_t MAX_DATAGRAM_SIZE = 65'507;

[[noreturn]] void ThrowSystemError(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

/// A datagram socket on 127.0.0.1 and a free port.
int OpenLoopbackSocket()
{
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        ThrowSystemError("cannot open a UDP socket");
    // The port stays 0 from the initialization, which makes bind() pick a free one; PortOf() finds
    // out which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    {
        close(socket);
        ThrowSystemError("cannot bind a UDP socket");
    }
    return socket;
}

// Asks the kernel, as bind() chose the port. The address holds it in network byte order, hence the
// ntohs().
uint16_t PortOf(int socket)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

/// Shared by the responder and the answers that are yet to leave.
struct Sockets
{
    Sockets() : echo(OpenLoopbackSocket())
    {
        // A constructor that throws never gets its destructor run, so if the second socket fails,
        // the first has to be closed here.
        try
        {
            stranger = OpenLoopbackSocket();
        }
        catch (...)
        {
            close(echo);
            throw;
        }
    }
    ~Sockets()
    {
        close(echo);
        close(stranger);
    }
    // A copy would close both descriptors a second time.
    Sockets(const Sockets&) = delete;
    Sockets& operator=(const Sockets&) = delete;

    int echo;
    int stranger = -1;
};

} // namespace

/// What is to become of the answer to one datagram. By default it leaves at once, unchanged.
struct EchoPlan
{
    bool is_dropped = false;
    bool is_held = false;
    bool is_empty = false;
    bool from_stranger = false;
    // Run in the order in which they were added, each on the result of the one before.
    std::vector<std::function<void(std::string&)>> edits;
};

/// Where a plan and a datagram meet, in either order.
class EchoExchange
{
public:
    // Clearing is_held after the datagram has arrived sends the answer on the calling thread,
    // before this returns. A change made once the answer has left alters the plan but sends
    // nothing.
    void ChangePlan(const std::function<void(EchoPlan&)>& change)
    {
        const std::lock_guard lock(_mutex);
        change(_plan);
        ReplyIfDue(lock);
    }

    // Runs once per exchange, as State::Arrive() takes the exchange off its queue. The sockets
    // come along as a shared owner, so that a held answer can still leave after the responder is
    // destroyed.
    void Arrive(std::string bytes, const sockaddr_in& sender, std::shared_ptr<Sockets> sockets)
    {
        const std::lock_guard lock(_mutex);
        _has_arrived = true;
        _bytes = std::move(bytes);
        _sender = sender;
        _sockets = std::move(sockets);
        ReplyIfDue(lock);
    }

    bool HasArrived() const
    {
        const std::lock_guard lock(_mutex);
        return _has_arrived;
    }

    bool IsSettled() const
    {
        const std::lock_guard lock(_mutex);
        return _has_arrived && (_has_left || _plan.is_held);
    }

private:
    /// Sends with the lock held, so that an answer counts as left only once it has.
    void ReplyIfDue(const std::lock_guard<std::mutex>& /*lock*/)
    {
        if (!_has_arrived || _has_left || _plan.is_held)
            return;
        // Set for a dropped answer too, so that a datagram is decided on once: a later change
        // finds it true and returns above.
        _has_left = true;
        if (_plan.is_dropped)
            return;

        std::string reply = _plan.is_empty ? std::string() : std::move(_bytes);
        // The mutex is held here and is not recursive, so an edit that calls a method of its own
        // answer's handle deadlocks. After Empty() the edits start from an empty string: one that
        // appends "x" makes a datagram of one byte.
        for (const auto& edit : _plan.edits)
            edit(reply);
        const std::shared_ptr<Sockets> sockets = std::exchange(_sockets, nullptr);
        const int socket = _plan.from_stranger ? sockets->stranger : sockets->echo;
        sendto(socket, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&_sender), sizeof _sender);
    }

    mutable std::mutex _mutex;
    EchoPlan _plan;
    bool _has_arrived = false;
    bool _has_left = false;
    std::string _bytes;
    sockaddr_in _sender{};
    /// Set from the arrival until the answer leaves.
    std::shared_ptr<Sockets> _sockets;
};

// The returned handle shares the exchange, so calls chain on one answer: after Hold().Garble(f), a
// later Release() sends the edited bytes.
EchoAnswer EchoAnswer::Set(bool EchoPlan::*flag, bool value) const
{
    _exchange->ChangePlan([&](EchoPlan& plan) { plan.*flag = value; });
    return *this;
}

EchoAnswer EchoAnswer::Drop() const
{
    return Set(&EchoPlan::is_dropped, true);
}

EchoAnswer EchoAnswer::Hold() const
{
    return Set(&EchoPlan::is_held, true);
}

EchoAnswer EchoAnswer::Release() const
{
    return Set(&EchoPlan::is_held, false);
}

EchoAnswer EchoAnswer::Garble(std::function<void(std::string&)> edit) const
{
    _exchange->ChangePlan([&](EchoPlan& plan) { plan.edits.push_back(std::move(edit)); });
    return *this;
}

EchoAnswer EchoAnswer::Empty() const
{
    return Set(&EchoPlan::is_empty, true);
}

EchoAnswer EchoAnswer::FromStranger() const
{
    return Set(&EchoPlan::from_stranger, true);
}

bool EchoAnswer::HasArrived() const
{
    return _exchange->HasArrived();
}

bool EchoAnswer::IsSettled() const
{
    return _exchange->IsSettled();
}

struct EchoResponder::State
{
    State()
    {
        if (pipe2(stop.data(), O_CLOEXEC) != 0)
            ThrowSystemError("cannot open a pipe");
        thread = std::thread(&State::Serve, this);
    }

    ~State()
    {
        // Closing the write end makes poll() report a hang-up on the read end, which ends Serve().
        // The read end is closed after the join, as the thread may be polling it until then.
        close(stop[1]);
        thread.join();
        close(stop[0]);
    }

    void Serve()
    {
        std::string buffer(MAX_DATAGRAM_SIZE, '\0');
        std::array<pollfd, 2> waits{pollfd{sockets->echo, POLLIN, 0}, pollfd{stop[0], POLLIN, 0}};
        while (poll(waits.data(), waits.size(), -1) >= 0 || errno == EINTR)
        {
            // Tests for any event, as a hang-up is reported although just POLLIN was asked for.
            // Looking here first lets a stop win over datagrams that still wait.
            if (waits[1].revents != 0)
                return;
            if (waits[0].revents == 0)
                continue;

            sockaddr_in sender{};
            socklen_t length = sizeof sender;
            const ssize_t size =
                recvfrom(sockets->echo, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&sender), &length);
            // A size of 0 is an empty datagram, which is recorded and answered like the others.
            if (size >= 0)
                Arrive(buffer.substr(0, static_cast<std::size_t>(size)), sender);
        }
    }

    // Pairs the datagram with the oldest claim, or with a fresh exchange whose default plan echoes
    // it at once. With two claims and three datagrams, the third goes back unchanged.
    void Arrive(std::string datagram, const sockaddr_in& sender)
    {
        std::unique_lock lock(mutex);
        // Recorded before the answer can leave, so a client that has its answer will find the
        // datagram in Datagrams().
        datagrams.push_back(datagram);
        if (claims.empty())
            claims.push(std::make_shared<EchoExchange>());
        const std::shared_ptr<EchoExchange> exchange = std::move(claims.front());
        claims.pop();
        // Released before the exchange sends, so that an edit may call Next() or Datagrams()
        // without a deadlock.
        lock.unlock();
        exchange->Arrive(std::move(datagram), sender, sockets);
    }

    const std::shared_ptr<Sockets> sockets = std::make_shared<Sockets>();
    std::array<int, 2> stop{-1, -1};

    /// Guards the claims and the datagrams.
    mutable std::mutex mutex;
    std::queue<std::shared_ptr<EchoExchange>> claims;
    std::vector<std::string> datagrams;

    /// Last, so that it starts once the rest is there.
    std::thread thread;
};

EchoResponder::EchoResponder() : _state(std::make_unique<State>()) {}

// Defaulted here, where State is complete, as the unique_ptr needs that to delete it.
EchoResponder::~EchoResponder() = default;

uint16_t EchoResponder::Port() const
{
    return PortOf(_state->sockets->echo);
}

EchoAnswer EchoResponder::Next()
{
    const std::lock_guard lock(_state->mutex);
    // The handle copies the pointer while the lock is held, since Arrive() may move the queued one
    // out as soon as it is free.
    return EchoAnswer(_state->claims.emplace(std::make_shared<EchoExchange>()));
}

std::vector<std::string> EchoResponder::Datagrams() const
{
    const std::lock_guard lock(_state->mutex);
    return _state->datagrams;
}

} // namespace LocalBackend
