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

void WritePrefix(std::span<std::byte> out, uint32_t length)
{
    out[0] = NOT_COMPRESSED;
    const uint32_t wire = OsHtonl(length);
    std::memcpy(&out[LENGTH_OFFSET], &wire, sizeof wire);
}

std::optional<uint32_t> ReadPrefix(std::span<const std::byte> prefix)
{
    if (prefix[0] != NOT_COMPRESSED)
        return std::nullopt;
    uint32_t length = 0;
    std::memcpy(&length, &prefix[LENGTH_OFFSET], sizeof length);
    return OsHtonl(length);
}

Bytes Write(const google::protobuf::MessageLite& message)
{
    const std::size_t size = message.ByteSizeLong();
    if (size > MAX_MESSAGE_SIZE)
        throw std::bad_array_new_length();

    Bytes body(PREFIX_SIZE + size);
    WritePrefix(body, static_cast<uint32_t>(size));
    message.SerializeWithCachedSizesToArray(reinterpret_cast<uint8_t*>(body.data() + PREFIX_SIZE));
    return body;
}

bool Read(std::span<const std::byte> body, google::protobuf::MessageLite& message)
{
    message.Clear();
    if (body.empty())
        return true;
    const std::optional<uint32_t> length = body.size() < PREFIX_SIZE ? std::nullopt : ReadPrefix(body);
    if (!length)
        return false;

    // The length only shows whether bytes are missing: the message is all that follows the prefix.
    const auto bytes = body.subspan(PREFIX_SIZE);
    return bytes.size() >= *length && bytes.size() <= MAX_MESSAGE_SIZE &&
           message.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
}

} // namespace Quill::GrpcFrame
