// How the kova functions hand results to the game: for the length of the callback only. Texts point into the
// component's record and are never copied; arrays are zero-filled blocks of the library's allocator, which are taken
// back as soon as the callback returns. The game frees nothing.

#pragma once

#include "exports/converter.h"
#include "quill_data_types/quill_error.h"
#include "quill_session/kova_records.h"

#include <cstdint>
#include <new>

namespace Quill {

/// An array of records that `fill` makes of `elements`; null and 0 for none. Should `fill` throw, what it has made so
/// far is in place, so that TakeBackKovaArray() finds it. The count is of whatever width the game's record has.
template <class Record, class Count, class Element>
void LendKovaArray(const Record*& records, Count& count, const Vector<Element>& elements,
                   void (*fill)(Record&, const Element&))
{
    records = nullptr;
    count = 0;
    if (elements.empty())
        return;

    auto* record = vldv::converter::AllocateResult<Record>(elements.size());
    records = record;
    count = static_cast<Count>(elements.size());
    for (const Element& element : elements)
        fill(*record++, element);
}

/// Frees what each record holds, by `release`, and then the array.
template <class Record>
void TakeBackKovaArray(const Record* records, uint64_t count, void (*release)(const Record&) = nullptr)
{
    if (release)
    {
        for (const Record& record : vldv::converter::AsSpan(records, count))
            release(record);
    }
    FreeStorage(records);
}

/// Calls the game with the plain record that `fill` makes of `source`, and then takes back its arrays by `release`. If
/// memory runs out, the game hears SDK_INTERNAL_ERROR, with nothing else.
template <class Record, class Source>
void LendKovaRecord(void (*callback)(const Record*), const Source& source, void (*fill)(Record&, const Source&),
                    void (*release)(const Record&))
{
    Record record{};
    try
    {
        fill(record, source);
    }
    catch (const std::bad_alloc&)
    {
        release(record);
        record = Record{};
        record.error_code = OutOfMemory().code;
    }
    callback(&record);
    release(record);
}

/// The game's callback as the component's; a null one is none.
template <class Record, class Source>
KovaCallback<Source> MakeKovaThunk(void (*callback)(const Record*), void (*fill)(Record&, const Source&),
                                   void (*release)(const Record&))
{
    if (!callback)
        return nullptr;
    return [=](const Source& source) { LendKovaRecord(callback, source, fill, release); };
}

/// The texts of a localized string, as the banner and entitlement records share it.
template <class Record>
void LendKovaLocalizedString(Record& record, const quill_kova_localized_string& text)
{
    record = {text.language_code.c_str(), text.country_code.c_str(), text.text.c_str()};
}

/// Of the kova functions that take an array of the game's: a negative count, or one without its array, is refused.
inline bool IsValidKovaArray(const void* elements, int32_t count)
{
    return count >= 0 && (count == 0 || elements);
}

} // namespace Quill
