// Writes the trace lines.

#include "http_client/request_trace.h"

#include "http_client/credential_fields.h"
#include "quill_os/quill_log.h"

#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>

#include <algorithm>

namespace Quill {

using google::protobuf::Message;

namespace {

constexpr std::string_view WITHHELD = ":log_empty";

} // namespace

std::string MakeTextForm(const Message& message)
{
    google::protobuf::TextFormat::Printer printer;
    printer.SetSingleLineMode(true);
    // Of a field that our contracts do not know, nobody can say that it is no credential.
    printer.SetHideUnknownFields(true);

    const auto stripped = CopyWithoutCredentials(message);
    std::string text;
    printer.PrintToString(stripped ? *stripped : message, &text);
    if (text.ends_with(' '))
        text.pop_back();
    return text;
}

std::string MakeLogTagFromTypeName(const Message& message)
{
    std::string tag = message.GetTypeName();
    std::ranges::replace(tag, '.', '/');
    return tag;
}

void LogProtoMessage(const Message& message)
{
    const std::string tag = MakeLogTagFromTypeName(message);
    if (!q3l_log_unchecked(TaggedFormat(tag, ":%s").c_str(), MakeTextForm(message).c_str()))
        q3l_fact(TaggedFormat(tag, WITHHELD).c_str());
}

void LogProtoMessageQuiet(const Message& message)
{
    q3l_log(TaggedFormat(MakeLogTagFromTypeName(message), WITHHELD).c_str());
}

void LogCallFailure(const CallStatus& status, const Message& response)
{
    const TaggedFormat format(MakeLogTagFromTypeName(response),
                              ",ERROR:Failed with internal error (%d). Error message (%s)");
    q3l_log(format.c_str(), static_cast<int>(status.code), status.message.c_str());
}

} // namespace Quill
