// The body of every request and reply: a flag byte, a big-endian 32-bit length, and a protobuf message.

#pragma once

#include "quill_os/quill_memory.h"

#include <cstddef>
#include <span>

namespace google::protobuf {
class MessageLite;
}

namespace Quill::GrpcFrame {

constexpr std::size_t PREFIX_SIZE = 5;

/// A message beyond protobuf's 2 GiB is one for which there is no memory.
Bytes Write(const google::protobuf::MessageLite& message);

/// False for a body that is cut short or compressed, or that does not parse. A body of no bytes is the empty message.
bool Read(std::span<const std::byte> body, google::protobuf::MessageLite& message);

} // namespace Quill::GrpcFrame
