// Turns the game's callbacks into the completions of components. A null callback gives the empty completion, for which
// nothing is converted. The message is valid while the callback runs.

#pragma once

#include "exports/converter.h"
#include "quill_session/service_client.h"

#include <cstdint>
#include <functional>
#include <string>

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

/// Calls `tell` with an array that `fill` has made of the elements, which the game then owns, and with the error. If
/// there is no memory for it, `release` takes back what has been made so far, and the game is told so with no array.
template <class Record, class Element, class Tell>
void TellWithArray(const Error& error, const Vector<Element>& elements, void (*fill)(Record&, const Element&),
                   void (*release)(Record&), Tell tell)
{
    Record* records = nullptr;
    uint64_t count = 0;
    try
    {
        vldv::converter::FromCppArray({&records, &count}, elements, fill);
    }
    catch (const std::bad_alloc&)
    {
        vldv::converter::ReleaseArray(records, count, release);
        return tell(static_cast<Record*>(nullptr), uint64_t{0}, OutOfMemory());
    }
    tell(records, count, error);
}

/// For the callbacks that get the array first, and then the code and the message.
template <class Record, class Element>
ResultCallback<Vector<Element>> MakeThunk(void (*callback)(Record*, uint64_t count, uint32_t code, const char* message),
                                          void (*fill)(Record&, const Element&), void (*release)(Record&))
{
    if (!callback)
        return nullptr;
    return [=](const Error& error, const Vector<Element>& elements) {
        TellWithArray(error, elements, fill, release, [&](Record* records, uint64_t count, const Error& told) {
            callback(records, count, told.NormalizedCode(), told.text.c_str());
        });
    };
}

} // namespace Quill
