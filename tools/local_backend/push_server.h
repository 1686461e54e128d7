// The push stream's server: TLS on the loopback address, one stream for each connection, and each frame behind the
// five-byte prefix of a call (docs/push_stream.md). One thread serves every stream.

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace LocalBackend {

struct Certificates;

/// One stream. Any thread may use it, also after the stream or the server is gone, when it does nothing.
class PushPeer
{
public:
    virtual ~PushPeer() = default;
    /// One frame: the prefix is added.
    virtual void Send(std::string frame) = 0;
    /// Exactly these bytes.
    virtual void SendRaw(std::string bytes) = 0;
    /// Ends the connection.
    virtual void Cut() = 0;
};

struct PushEvents
{
    /// The handlers run on the server's thread. An opened stream is known by the number that this returns.
    std::function<uint64_t(std::shared_ptr<PushPeer> peer)> on_open;
    std::function<void(uint64_t stream, std::string frame)> on_frame;
    std::function<void(uint64_t stream)> on_end;
};

class PushServer
{
public:
    /// Listens on a free port. Throws if it cannot.
    explicit PushServer(const Certificates& certificates);
    /// Drops every stream.
    ~PushServer();

    /// Streams wait until this is called.
    void Start(PushEvents events);
    uint16_t Port() const;

private:
    class Engine;

    std::unique_ptr<Engine> _engine;
};

} // namespace LocalBackend
