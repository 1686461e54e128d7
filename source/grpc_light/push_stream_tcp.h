// The working push transport: one TCP connection for each stream, with TLS verified as for calls when the endpoint is
// secured, and TCP keep-alive. Each frame goes behind the five-byte prefix of a call (docs/push_stream.md); the first
// one up is the authorization data.
//
// Its network work runs on the request manager's thread, which gives it a turn in every update. The game's thread
// only queues what it sends and takes what has arrived, in StreamRegistry::Update().

#pragma once

#include "grpc_light/push_stream.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace Quill {

/// The largest frame in either direction. A larger one that arrives ends the stream with SDK_PARSE_ERROR.
constexpr std::size_t MAX_PUSH_FRAME_SIZE = std::size_t{4} * 1024 * 1024;

/// Takes the whole frames off the front of what a connection has received, and hands each to `arrive` in order; what
/// is left is the start of a later frame. False when a prefix announces a compressed frame or one beyond
/// MAX_PUSH_FRAME_SIZE, after which nothing on the connection can be read.
bool TakePushFrames(Bytes& received, const std::function<void(Bytes frame)>& arrive);

/// The connections of every stream of the transport. For the game's thread.
class PushWire
{
public:
    /// Requires the request manager.
    static std::unique_ptr<PushWire> Create();
    /// Ends every connection. Its streams refuse to connect from then on.
    virtual ~PushWire() = default;

    virtual std::shared_ptr<PushStream> MakeStream(PushStream::DataCallback on_data,
                                                   PushStream::DisconnectCallback on_disconnect) = 0;
};

} // namespace Quill
