// The fields that no trace shows, because a reader of the log could act with them as the player, the title or the
// server.

#pragma once

#include <memory>
#include <span>
#include <string_view>

namespace google::protobuf {
class Message;
}

namespace Quill {

/// By their full names.
std::span<const std::string_view> GetCredentialFields();

/// A copy that lacks those fields at any depth; null if a message of this type can hold none. For the game's thread.
std::unique_ptr<google::protobuf::Message> CopyWithoutCredentials(const google::protobuf::Message& message);

} // namespace Quill
