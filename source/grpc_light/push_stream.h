// The push stream's transport: the interface through which a session's push component receives the backend's updates,
// and the registry that makes every stream. The component never touches a socket; a stream hands it whole frames and
// the stream's end, always on the game's thread inside velda5_update().
//
// The registry makes one of two transports, by the VELDA5_PUSH_TRANSPORT setting: the offline one, which refuses every
// connection, or the TCP stream of push_stream_tcp.h, whose framing docs/push_stream.md describes.

#pragma once

#include "EndpointDispatcher/EndpointDispatcherContracts.pb.h"
#include "quill_data_types/quill_error.h"
#include "quill_os/quill_memory.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Quill {

using Velda::Api::EndpointDispatcher::EndpointInfo;

/// One long-lived stream. The owner calls it on the game's thread only.
class PushStream
{
public:
    /// One call for each whole frame, in the order in which the server sent them.
    using DataCallback = std::function<void(const uint8_t* data, uint64_t size)>;
    /// The open or opening stream has ended, for the reason given. The stream may be connected again from inside.
    using DisconnectCallback = std::function<void(uint32_t code)>;

    PushStream(DataCallback on_data, DisconnectCallback on_disconnect)
        : dataCallback(std::move(on_data)), disconnectCallback(std::move(on_disconnect))
    {}
    virtual ~PushStream() = default;
    PushStream(const PushStream&) = delete;
    PushStream& operator=(const PushStream&) = delete;

    /// Starts to open the stream and sends `authorization` first. 0 when the opening has started: frames or the end
    /// follow through the callbacks. Any other code means that it failed at once, and no callback follows.
    virtual uint32_t Connect(const EndpointInfo& endpoint, const std::string& authorization) = 0;
    /// Sends one frame upstream.
    virtual uint32_t Send(const uint8_t* data, uint64_t size) = 0;
    /// Ends the stream in any state, also from inside a callback. No callback follows for it.
    virtual void Close() = 0;
    /// The owner is done with the stream; no callback follows.
    virtual void Release() = 0;

    /// Makes both callbacks empty, so that the stream can no longer reach its owner.
    void ClearCallbacks()
    {
        dataCallback = nullptr;
        disconnectCallback = nullptr;
    }

    /// For the registry: hands what has arrived to the callbacks. On the game's thread, once a tick.
    virtual void Deliver() {}

protected:
    DataCallback dataCallback;
    DisconnectCallback disconnectCallback;
};

/// The library's own transport: it refuses to connect and to send, and never calls back.
class OfflinePushStream final : public PushStream
{
public:
    using PushStream::PushStream;

    uint32_t Connect(const EndpointInfo& endpoint, const std::string& authorization) override;
    uint32_t Send(const uint8_t* data, uint64_t size) override;
    void Close() override {}
    void Release() override {}
};

enum class PushTransport
{
    /// Refuses every connection.
    OFFLINE,
    /// One TCP connection for each stream, with TLS when the endpoint is secured.
    STREAM,
};

struct StreamOptions
{
    PushTransport transport = PushTransport::OFFLINE;
};

class PushWire;

/// Makes the streams, and keeps a reference to each until velda5_term. For the game's thread.
class StreamRegistry
{
public:
    /// Replaces a registry that exists. A stream transport requires the request manager, on whose thread it works.
    static ErrorCode Init(const StreamOptions& options);
    /// Hands over the frames and the ends that have arrived.
    static void Update();
    /// Streams that their owners still hold live on, but connect no more. Before the request manager ends.
    static void Term() noexcept;

    explicit StreamRegistry(const StreamOptions& options);
    virtual ~StreamRegistry();
    StreamRegistry(const StreamRegistry&) = delete;
    StreamRegistry& operator=(const StreamRegistry&) = delete;

    std::shared_ptr<PushStream> AddStream(PushStream::DataCallback on_data,
                                          PushStream::DisconnectCallback on_disconnect);
    bool Holds(const PushStream& stream) const;

private:
    void UpdateStreams();

    /// In the order of their making.
    Vector<std::shared_ptr<PushStream>> streams;
    /// Null for the offline transport.
    std::unique_ptr<PushWire> _wire;
};

/// Empty when there is no registry.
std::shared_ptr<PushStream> OpenStream(PushStream::DataCallback on_data, PushStream::DisconnectCallback on_disconnect);
/// Releases a stream that the registry has made; does nothing for any other.
void CloseStream(const std::shared_ptr<PushStream>& stream);

} // namespace Quill
