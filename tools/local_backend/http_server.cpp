// The server, as one coroutine for each listener and each connection. Boost is slow to compile and stays in this file.

#include "local_backend/http_server.h"

#include "local_backend/certificates.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <fcntl.h>

#include <atomic>
#include <string_view>
#include <thread>

namespace LocalBackend {

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;

using asio::awaitable;
using asio::use_awaitable;
using asio::ip::tcp;
using Message = http::request<http::string_body>;

constexpr uint32_t MAX_HEADER_SIZE = 64 * 1024;
constexpr uint64_t MAX_BODY_SIZE = uint64_t{64} * 1024 * 1024;
constexpr std::size_t READ_SIZE = std::size_t{64} * 1024;
constexpr std::string_view CONTINUE = "HTTP/1.1 100 Continue\r\n\r\n";

tcp::acceptor Listen(asio::io_context& io, uint16_t port)
{
    tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), port});
    // Else a child process would keep the port open after the server has ended.
    fcntl(acceptor.native_handle(), F_SETFD, FD_CLOEXEC);
    return acceptor;
}

HttpRequest ToRequest(Message message, bool secured)
{
    HttpRequest request;
    request.secured = secured;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    request.version = message.version();
    for (const auto& field : message)
        request.headers.emplace_back(field.name_string(), field.value());
    request.body = std::move(message.body());
    return request;
}

/// A peer that leaves, or speaks no HTTP, ends its connection and nothing else. Any other exception is a fault of ours.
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

} // namespace

class HttpServer::Engine
{
public:
    Engine(uint16_t wanted_port, const Certificates& certificates)
        : _secured(Listen(*_io, wanted_port)),
          _plain(Listen(*_io, 0)),
          _port(_secured.local_endpoint().port()),
          _plain_port(_plain.local_endpoint().port())
    {
        _tls.use_certificate(asio::buffer(certificates.server), asio::ssl::context::pem);
        _tls.use_private_key(asio::buffer(certificates.server_key), asio::ssl::context::pem);
    }

    ~Engine() { _io->stop(); }

    void Start(Handler handler)
    {
        _handler = std::move(handler);
        asio::co_spawn(*_io, Accept(_secured, &Engine::ServeSecured), OnEnded);
        asio::co_spawn(*_io, Accept(_plain, &Engine::ServePlain), OnEnded);
        _thread = std::jthread([this] { _io->run(); });
    }

    uint16_t Port() const { return _port; }
    uint16_t PlainPort() const { return _plain_port; }
    std::size_t CountConnections() const { return _connections.load(); }

private:
    awaitable<void> Accept(tcp::acceptor& acceptor, awaitable<void> (Engine::*serve)(tcp::socket))
    {
        for (;;)
        {
            boost::system::error_code error;
            tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(use_awaitable, error));
            if (!error)
                socket.set_option(tcp::no_delay(true), error);
            if (!error)
                asio::co_spawn(*_io, (this->*serve)(std::move(socket)), OnEnded);
        }
    }

    awaitable<void> ServePlain(tcp::socket socket) { co_await Converse(socket, false); }

    awaitable<void> ServeSecured(tcp::socket socket)
    {
        ++_connections;
        asio::ssl::stream<tcp::socket> stream(std::move(socket), _tls);
        co_await stream.async_handshake(asio::ssl::stream_base::server, use_awaitable);
        co_await Converse(stream, true);
        co_await stream.async_shutdown(use_awaitable);
    }

    /// Answers requests until one side wants the connection closed.
    template <class Stream>
    awaitable<void> Converse(Stream& stream, bool secured)
    {
        boost::beast::flat_buffer buffer;
        buffer.reserve(READ_SIZE);
        for (;;)
        {
            http::request_parser<http::string_body> parser;
            parser.header_limit(MAX_HEADER_SIZE);
            parser.body_limit(MAX_BODY_SIZE);
            co_await http::async_read_header(stream, buffer, parser, use_awaitable);
            if (boost::beast::iequals(parser.get()[http::field::expect], "100-continue"))
                co_await asio::async_write(stream, asio::buffer(CONTINUE), use_awaitable);
            co_await http::async_read(stream, buffer, parser, use_awaitable);

            const bool keeps_alive = parser.keep_alive();
            const HttpReply reply = co_await Ask(ToRequest(parser.release(), secured));
            co_await asio::async_write(stream, asio::buffer(reply.bytes), use_awaitable);
            if (reply.closes_connection || !keeps_alive)
                co_return;
        }
    }

    /// Hands a request to the handler, and sleeps on a timer that only the reply ends.
    awaitable<HttpReply> Ask(HttpRequest request)
    {
        HttpReply reply;
        asio::steady_timer timer(*_io, asio::steady_timer::time_point::max());

        // What is posted runs only while the server's thread does, and this coroutine sleeps for at least that long.
        _handler(std::move(request), [&reply, &timer, weak_io = std::weak_ptr(_io)](HttpReply given) {
            if (const auto io = weak_io.lock())
                asio::post(*io, [&reply, &timer, posted = std::move(given)]() mutable {
                    reply = std::move(posted);
                    timer.cancel();
                });
        });

        boost::system::error_code cancelled;
        co_await timer.async_wait(asio::redirect_error(use_awaitable, cancelled));
        co_return reply;
    }

    asio::ssl::context _tls{asio::ssl::context::tls_server};
    /// Owns the coroutines, and through them the connections.
    std::shared_ptr<asio::io_context> _io = std::make_shared<asio::io_context>();
    tcp::acceptor _secured;
    tcp::acceptor _plain;
    uint16_t _port;
    uint16_t _plain_port;
    std::atomic<std::size_t> _connections = 0;
    Handler _handler;
    /// Last, so that it is joined before anything that it uses is destroyed.
    std::jthread _thread;
};

HttpServer::HttpServer(uint16_t port, const Certificates& certificates)
    : _engine(std::make_unique<Engine>(port, certificates))
{}

HttpServer::~HttpServer() = default;

void HttpServer::Start(Handler handler)
{
    _engine->Start(std::move(handler));
}

uint16_t HttpServer::Port() const
{
    return _engine->Port();
}

uint16_t HttpServer::PlainPort() const
{
    return _engine->PlainPort();
}

std::size_t HttpServer::CountConnections() const
{
    return _engine->CountConnections();
}

} // namespace LocalBackend
