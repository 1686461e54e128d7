// An HTTP/1.1 server on the loopback address, with and without TLS. One thread serves every connection, and a reply
// that is not given yet keeps no other waiting.

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace LocalBackend {

struct Certificates;

struct HttpRequest
{
    bool secured = false;
    std::string method;
    std::string target;
    /// 11 for HTTP/1.1.
    unsigned version = 0;
    /// Names and values as they were sent, and in that order, except that a repeated name follows its first line.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

struct HttpReply
{
    /// Sent as they are, so they need not be HTTP.
    std::string bytes;
    bool closes_connection = false;
};

/// To be called once, at any time and on any thread. It does nothing when the server is gone.
using Responder = std::function<void(HttpReply)>;

class HttpServer
{
public:
    /// Runs on the server's thread.
    using Handler = std::function<void(HttpRequest, Responder)>;

    /// Listens with TLS on `port`, or on a free one for 0, and without TLS on a free one. Throws if it cannot.
    HttpServer(uint16_t port, const Certificates& certificates);
    /// Drops every connection, answered or not.
    ~HttpServer();

    /// Requests wait until this is called.
    void Start(Handler handler);

    uint16_t Port() const;
    uint16_t PlainPort() const;
    /// Those that the TLS port has accepted.
    std::size_t CountConnections() const;

private:
    class Engine;

    std::unique_ptr<Engine> _engine;
};

} // namespace LocalBackend
