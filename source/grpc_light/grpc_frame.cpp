// Writes and reads frames.

#include "grpc_light/grpc_frame.h"

#include <google/protobuf/message_lite.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

namespace Quill::GrpcFrame {

namespace {

constexpr std::byte NOT_COMPRESSED{0};
constexpr std::size_t LENGTH_OFFSET = 1;
constexpr std::size_t MAX_MESSAGE_SIZE = std::numeric_limits<int>::max();

} // namespace

Bytes Write(const google::protobuf::MessageLite& message)
{
    const std::size_t size = message.ByteSizeLong();
    if (size > MAX_MESSAGE_SIZE)
        throw std::bad_array_new_length();

    Bytes body(PREFIX_SIZE + size);
    body.front() = NOT_COMPRESSED;
    const uint32_t length = OsHtonl(static_cast<uint32_t>(size));
    std::memcpy(&body[LENGTH_OFFSET], &length, sizeof length);
    message.SerializeWithCachedSizesToArray(reinterpret_cast<uint8_t*>(body.data() + PREFIX_SIZE));
    return body;
}

bool Read(std::span<const std::byte> body, google::protobuf::MessageLite& message)
{
    message.Clear();
    if (body.empty())
        return true;
    if (body.size() < PREFIX_SIZE || body.front() != NOT_COMPRESSED)
        return false;

    uint32_t length = 0;
    std::memcpy(&length, &body[LENGTH_OFFSET], sizeof length);
    // The length only shows whether bytes are missing: the message is all that follows the prefix.
    const auto bytes = body.subspan(PREFIX_SIZE);
    return bytes.size() >= OsHtonl(length) && bytes.size() <= MAX_MESSAGE_SIZE &&
           message.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
}

} // namespace Quill::GrpcFrame
