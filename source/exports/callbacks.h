// Turns the game's callbacks into the completions of components. A null callback gives the empty completion, for which
// nothing is converted. The message is valid while the callback runs.

#pragma once

#include "exports/converter.h"
#include "quill_session/service_client.h"

#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <utility>

namespace Quill {

/// For the state callbacks that get the client's handle first.
inline std::function<void(uint32_t state, uint32_t code, const std::string& message)>
MakeClientStateThunk(velda5_session* client,
                     void (*callback)(velda5_session*, uint32_t state, uint32_t code, const char* message))
{
    if (!callback)
        return nullptr;
    return [client, callback](uint32_t state, uint32_t code, const std::string& message) {
        callback(client, state, code, message.c_str());
    };
}

/// For a result callback record of presence, read now. Null, or one without a function, is none.
template <class Record>
ErrorCallback MakeResultThunk(const Record* record)
{
    if (!record || !record->function)
        return nullptr;
    return [function = record->function, context = record->context](const Error& error) {
        function(error.NormalizedCode(), context);
    };
}

inline ErrorCallback MakeThunk(void (*callback)(uint32_t code, const char* message))
{
    if (!callback)
        return nullptr;
    return [callback](const Error& error) { callback(error.NormalizedCode(), error.text.c_str()); };
}

/// An array that `fill` has made of `elements`, for the game to own. If there is no memory for it, `release` takes
/// back what has been made so far, and the result is false with no records.
template <class Record, class Element>
bool TryFromCppArray(Record*& records, uint64_t& count, const Vector<Element>& elements,
                     void (*fill)(Record&, const Element&), void (*release)(Record&))
{
    records = nullptr;
    count = 0;
    try
    {
        vldv::converter::FromCppArray({&records, &count}, elements, fill);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        vldv::converter::ReleaseArray(std::exchange(records, nullptr), std::exchange(count, 0), release);
        return false;
    }
}

/// Hands the game, through `deliver(records, count, code, message, extra...)`, an array that `fill` has made of
/// `elements`, which the game then owns. If there is no memory for it, the game is told so, with no records and default
/// extras.
template <class Record, class Element, class Deliver, class... Extra>
void DeliverArray(const Deliver& deliver, const Error& error, const Vector<Element>& elements,
                  void (*fill)(Record&, const Element&), void (*release)(Record&), Extra... extra)
{
    Record* records = nullptr;
    uint64_t count = 0;
    if (!TryFromCppArray(records, count, elements, fill, release))
    {
        const Error failure = OutOfMemory();
        return deliver(static_cast<Record*>(nullptr), uint64_t{0}, failure.code, failure.text.c_str(), Extra()...);
    }
    deliver(records, count, error.NormalizedCode(), error.text.c_str(), extra...);
}

/// The game gets an array that `fill` has made, and owns it. If there is no memory for it, the game is told so.
template <class Record, class Element>
ResultCallback<Vector<Element>> MakeThunk(void (*callback)(Record*, uint64_t count, uint32_t code, const char* message),
                                          void (*fill)(Record&, const Element&), void (*release)(Record&))
{
    if (!callback)
        return nullptr;
    return [=](const Error& error, const Vector<Element>& elements) {
        DeliverArray(callback, error, elements, fill, release);
    };
}

/// The same for the callbacks that get the client's handle first.
template <class Record, class Element>
ResultCallback<Vector<Element>> MakeThunk(velda5_session* client,
                                          void (*callback)(velda5_session*, Record*, uint64_t count, uint32_t code,
                                                           const char* message),
                                          void (*fill)(Record&, const Element&), void (*release)(Record&))
{
    if (!callback)
        return nullptr;
    return [=](const Error& error, const Vector<Element>& elements) {
        const auto deliver = [&](Record* records, uint64_t count, uint32_t code, const char* message) {
            callback(client, records, count, code, message);
        };
        DeliverArray(deliver, error, elements, fill, release);
    };
}

inline ErrorCallback MakeThunk(velda5_session* client,
                               void (*callback)(velda5_session*, uint32_t code, const char* message))
{
    if (!callback)
        return nullptr;
    return [client, callback](const Error& error) { callback(client, error.NormalizedCode(), error.text.c_str()); };
}

} // namespace Quill
