// The body of every request and reply: a flag byte, a big-endian 32-bit length, and a protobuf message.

#pragma once

#include "quill_os/quill_memory.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace google::protobuf {
class MessageLite;
}

namespace Quill::GrpcFrame {

constexpr std::size_t PREFIX_SIZE = 5;

/// Writes the prefix of an uncompressed message of `length` bytes into the first PREFIX_SIZE bytes of `out`.
void WritePrefix(std::span<std::byte> out, uint32_t length);

/// The length that a prefix of PREFIX_SIZE bytes gives, or nothing when it announces a compressed message.
std::optional<uint32_t> ReadPrefix(std::span<const std::byte> prefix);

/// A message beyond protobuf's 2 GiB is one for which there is no memory.
Bytes Write(const google::protobuf::MessageLite& message);

/// False for a body that is cut short or compressed, or that does not parse. A body of no bytes is the empty message.
bool Read(std::span<const std::byte> body, google::protobuf::MessageLite& message);

} // namespace Quill::GrpcFrame
