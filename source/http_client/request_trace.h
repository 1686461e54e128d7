// The log lines that trace requests and responses. Their tag is the message's type. For the game's thread.

#pragma once

#include "grpc_light/queueprocessor.h"

#include <string>

namespace Quill {

/// The full name of the message's type, with slashes for its dots.
std::string MakeLogTagFromTypeName(const google::protobuf::Message& message);

/// The message's one-line text form, less its credentials.
std::string MakeTextForm(const google::protobuf::Message& message);

/// Logs the message on one line, less its credentials. A line too large for a fact is stored as the quiet one.
void LogProtoMessage(const google::protobuf::Message& message);

/// Logs that there was such a message, and nothing of its contents.
void LogProtoMessageQuiet(const google::protobuf::Message& message);

void LogCallFailure(const CallStatus& status, const google::protobuf::Message& response);

} // namespace Quill
