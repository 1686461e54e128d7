// The push server, as one coroutine for the listener and one for each stream. Boost stays in this file.

#include "local_backend/push_server.h"

#include "local_backend/certificates.h"
#include "local_backend/router.h"

// Before Boost, whose coroutines need it and do not include it.
#include <utility>

#include <arpa/inet.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <fcntl.h>

#include <cstring>
#include <deque>
#include <thread>

namespace LocalBackend {

namespace {

namespace asio = boost::asio;

using asio::awaitable;
using asio::use_awaitable;
using asio::ip::tcp;
using TlsStream = asio::ssl::stream<tcp::socket>;

// One byte that must be 0, then the length of the frame as four bytes in network order.
constexpr std::size_t PREFIX_SIZE = 5;
/// That of the library, so that a test can send a frame that is one byte too large.
constexpr uint32_t MAX_FRAME_SIZE = 4 * 1024 * 1024;

// A system_error, such as a failed handshake, ends its own coroutine and nothing else. Other
// exceptions pass on out of run() and, uncaught on the server's thread, end the process.
void OnEnded(const std::exception_ptr& exception)
{
    try
    {
        if (exception)
            std::rethrow_exception(exception);
    }
    catch (const boost::system::system_error&)
    {}
}

/// Its writes queue up on the server's thread, one at a time on the stream.
class Peer final : public PushPeer, public std::enable_shared_from_this<Peer>
{
public:
    Peer(std::weak_ptr<asio::io_context> io, tcp::socket socket, asio::ssl::context& tls)
        : stream(std::move(socket), tls), _io(std::move(io))
    {}

    // Send adds the framing, while SendRaw puts the bytes on the stream as they are, so that
    // malformed frames can be sent too.
    void Send(std::string frame) override { SendRaw(Frame(frame)); }

    void SendRaw(std::string bytes) override
    {
        Post([bytes = std::move(bytes)](Peer& self) mutable {
            self._queue.push_back(std::move(bytes));
            // The queue includes the write under way, so a size of 1 means that the stream was
            // idle. Of three quick sends the first starts writing; the others see 2 and 3 and wait
            // for WriteNext to reach them.
            if (self._queue.size() == 1)
                self.WriteNext();
        });
    }

    // Closing the socket makes Serve's pending read fail, and so leads to on_end. Errors are
    // ignored because the socket may be closed already, as when Serve itself calls this at its
    // end.
    void Cut() override
    {
        Post([](Peer& self) {
            boost::system::error_code ignored;
            self.stream.lowest_layer().shutdown(tcp::socket::shutdown_both, ignored);
            self.stream.lowest_layer().close(ignored);
        });
    }

    TlsStream stream;

private:
    // May be called from other threads: the work runs on the server's thread, so the queue needs
    // no lock. The handler holds the peer alive until then. Once the io_context is gone, the work
    // is dropped.
    template <class Work>
    void Post(Work work)
    {
        if (const auto io = _io.lock())
            asio::post(*io, [self = shared_from_this(), work = std::move(work)]() mutable { work(*self); });
    }

    void WriteNext()
    {
        // The buffer points into the front string, which must stay in the queue until the write is
        // done. Adding to the back of a deque does not move it.
        asio::async_write(stream, asio::buffer(_queue.front()),
                          [self = shared_from_this()](boost::system::error_code error, std::size_t) {
                              self->_queue.pop_front();
                              if (!error && !self->_queue.empty())
                                  self->WriteNext();
                              else if (error)
                                  self->_queue.clear();
                          });
    }

    // Weak, since handlers waiting in the io_context own peers, and a strong pointer back would
    // keep both alive.
    std::weak_ptr<asio::io_context> _io;
    std::deque<std::string> _queue;
};

} // namespace

class PushServer::Engine
{
public:
    // Port 0 lets the system choose a free port, read back at once, so Port() is right before
    // Start.
    explicit Engine(const Certificates& certificates)
        : _acceptor(*_io, {asio::ip::address_v4::loopback(), 0}), _port(_acceptor.local_endpoint().port())
    {
        // Keeps child programs from inheriting the listening socket and holding the port open.
        fcntl(_acceptor.native_handle(), F_SETFD, FD_CLOEXEC);
        _tls.use_certificate(asio::buffer(certificates.server), asio::ssl::context::pem);
        _tls.use_private_key(asio::buffer(certificates.server_key), asio::ssl::context::pem);
    }

    // Makes run() return; without it the join of _thread would wait forever on the accept loop.
    ~Engine() { _io->stop(); }

    void Start(PushEvents events)
    {
        // Set before the thread starts, since the coroutines read it there without a lock. Accept
        // is spawned before run(), which would return at once if it had no work.
        _events = std::move(events);
        asio::co_spawn(*_io, Accept(), OnEnded);
        _thread = std::jthread([this] { _io->run(); });
    }

    uint16_t Port() const { return _port; }

private:
    awaitable<void> Accept()
    {
        for (;;)
        {
            boost::system::error_code error;
            tcp::socket socket = co_await _acceptor.async_accept(asio::redirect_error(use_awaitable, error));
            // Each stream gets its own coroutine, so a slow handshake does not hold up the next
            // connection.
            if (!error)
                asio::co_spawn(*_io, Serve(std::make_shared<Peer>(_io, std::move(socket), _tls)), OnEnded);
        }
    }

    awaitable<void> Serve(std::shared_ptr<Peer> peer)
    {
        co_await peer->stream.async_handshake(asio::ssl::stream_base::server, use_awaitable);
        // Comes after the handshake, so a peer handed out can be written to, and a failed
        // handshake is reported neither as opened nor as ended.
        const uint64_t id = _events.on_open(peer);
        boost::system::error_code error;
        for (;;)
        {
            char prefix[PREFIX_SIZE];
            // Errors go into a variable instead of being thrown, so that the loop ends by break
            // and on_end follows.
            co_await asio::async_read(peer->stream, asio::buffer(prefix), asio::redirect_error(use_awaitable, error));
            uint32_t length = 0;
            std::memcpy(&length, prefix + 1, sizeof length);
            // The bytes 00 00 00 01 02 give a length of 258. It is checked before the frame is
            // allocated; exactly MAX_FRAME_SIZE still passes.
            length = ntohl(length);
            if (error || prefix[0] != 0 || length > MAX_FRAME_SIZE)
                break;
            std::string frame(length, '\0');
            co_await asio::async_read(peer->stream, asio::buffer(frame), asio::redirect_error(use_awaitable, error));
            if (error)
                break;
            _events.on_frame(id, std::move(frame));
        }
        _events.on_end(id);
        peer->Cut();
    }

    std::shared_ptr<asio::io_context> _io = std::make_shared<asio::io_context>();
    asio::ssl::context _tls{asio::ssl::context::tls_server};
    tcp::acceptor _acceptor;
    uint16_t _port;
    PushEvents _events;
    /// Last, so that it is joined before anything that it uses is destroyed.
    std::jthread _thread;
};

PushServer::PushServer(const Certificates& certificates) : _engine(std::make_unique<Engine>(certificates)) {}

// Defaulted here, where Engine is a complete type, as the unique_ptr needs in order to delete it.
PushServer::~PushServer() = default;

void PushServer::Start(PushEvents events)
{
    _engine->Start(std::move(events));
}

uint16_t PushServer::Port() const
{
    return _engine->Port();
}

} // namespace LocalBackend
