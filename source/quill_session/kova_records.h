// What the studio's banner and entitlement components share: their texts in several languages, and the way in which
// an answer reaches the caller as one record that carries its own code.

#pragma once

#include "Localization/LocalizedString.pb.h"
#include "quill_session/service_client.h"

#include <google/protobuf/repeated_field.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace Quill {

struct quill_kova_localized_string
{
    std::string language_code;
    std::string country_code;
    std::string text;
};

using quill_kova_localized_strings = Vector<quill_kova_localized_string>;

/// Every entry, in the answer's order: duplicates and empty codes too, for the game chooses.
inline quill_kova_localized_strings
ToKovaLocalizedStrings(const google::protobuf::RepeatedPtrField<Holmvik::Api::Localization::LocalizedString>& texts)
{
    return ToVector(texts, [](const Holmvik::Api::Localization::LocalizedString& text) {
        return quill_kova_localized_string{text.language_code(), text.country_code(), text.text()};
    });
}

/// Runs once with the outcome of a call. The record lives while it runs.
template <class Record>
using KovaCallback = std::function<void(const Record& record)>;

/// The record of a failed call: its code, which is passed on as it came, and nothing else.
template <class Record>
Record FailedKovaRecord(uint32_t code)
{
    Record record{};
    record.error_code = code;
    return record;
}

/// Converts an answer into its record, which is that of a failure if memory runs out.
template <class Record, class Response>
Record ToKovaRecord(const Response& response, Record (*convert)(const Response&))
{
    std::optional<Record> record;
    BestEffort([&] { record = convert(response); });
    return record ? std::move(*record) : FailedKovaRecord<Record>(OutOfMemory().code);
}

/// The routines that end a call with its record. Of an empty callback, they make nothing.
template <class Record, class Response>
CallRoutines<Response> DeliverKova(KovaCallback<Record> done, Record (*convert)(const Response&))
{
    if (!done)
        return {};
    auto on_success = [done, convert](const Response& response) { done(ToKovaRecord(response, convert)); };
    auto on_failure = [done](const dsDEFER_ERROR& error) { done(FailedKovaRecord<Record>(error.code)); };
    return {std::move(on_success), std::move(on_failure)};
}

} // namespace Quill
