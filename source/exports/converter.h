// Between the plain records of the exported interface and the library's own.
//
// On the way in nothing points into the game's memory afterwards, and a null text or array is empty. On the way out
// every text and array is a fresh block of the library's allocator, which the game owns until it calls the record's
// release function. A record is zero-filled before it is filled in, so one that was left half-done because memory ran
// out can be released like any other.
//
// The templates take any record of the right shape, whatever its family calls the fields.

#pragma once

#include "quill_os/quill_memory.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vldv::converter {

/// The pointer and the 64-bit size of an array, wherever in its record each of them lies.
template <class PointerField, class SizeField>
struct vldvARRAY_PROXY
{
    vldvARRAY_PROXY(PointerField* data_field, SizeField* size_field) : data(data_field), size(size_field) {}

    PointerField* data;
    SizeField* size;
};

// Into the library

constexpr const char* OrEmpty(const char* text)
{
    return text ? text : "";
}

inline std::string ToCppString(const char* text)
{
    return OrEmpty(text);
}

template <class Element>
std::span<Element> AsSpan(Element* elements, uint64_t count)
{
    return {elements, elements ? count : 0};
}

template <class Element, class Convert>
auto ToCppArray(const Element* elements, uint64_t count, Convert convert)
{
    return Quill::ToVector(AsSpan(elements, count), convert);
}

template <class Record>
std::pair<std::string, Quill::Vector<std::string>> ToCppKeyValues(const Record& record)
{
    const auto& [key, values, count] = record;
    return {ToCppString(key), ToCppArray(values, count, ToCppString)};
}

template <class Record>
std::pair<std::string, std::string> ToCppStringPair(const Record& record)
{
    const auto& [first, second] = record;
    return {ToCppString(first), ToCppString(second)};
}

template <class Record>
std::pair<std::string, uint32_t> ToCppStringItem(const Record& record)
{
    const auto& [text, number] = record;
    return {ToCppString(text), number};
}

template <class Record>
std::pair<uint32_t, uint32_t> ToCppU32Pair(const Record& record)
{
    const auto& [first, second] = record;
    return {first, second};
}

template <class PointerField, class SizeField>
std::string ToCppBinary(vldvARRAY_PROXY<PointerField, SizeField> bytes)
{
    const void* data = *bytes.data;
    return data ? std::string(static_cast<const char*>(data), *bytes.size) : std::string();
}

// Out to the game

/// Never null: an empty text is a block of one byte. The field may be `char*` or `const char*`.
template <class Char>
void FromCpp(Char** field, std::string_view text)
{
    char* block = Quill::AllocateStorage<char>(text.size() + 1, "char* vldv::converter::FromCpp()");
    block[text.copy(block, text.size())] = '\0';
    *field = block;
}

/// One element of an array of texts.
inline void FromCppString(char*& element, const std::string& text)
{
    FromCpp(&element, text);
}

/// Exactly the bytes, without a terminator.
template <class Byte>
void FromCppBinary(vldvARRAY_PROXY<Byte*, uint64_t> field, std::string_view bytes)
{
    char* block = Quill::AllocateStorage<char>(bytes.size(), "FromCppBinary(vldvARRAY_PROXY)");
    bytes.copy(block, bytes.size());
    *field.data = static_cast<Byte*>(static_cast<void*>(block));
    *field.size = bytes.size();
}

/// The four byte arrays of key material, from any record with the fields `key`, `hash_key`, `init_vector_value` and
/// `nonce`, into any with those fields and their `_size`s.
template <class Record, class KeyInfo>
void FromCppKeyInfo(Record& record, const KeyInfo& key_info)
{
    FromCppBinary(vldvARRAY_PROXY(&record.key, &record.key_size), key_info.key);
    FromCppBinary(vldvARRAY_PROXY(&record.hash_key, &record.hash_key_size), key_info.hash_key);
    FromCppBinary(vldvARRAY_PROXY(&record.init_vector_value, &record.init_vector_value_size),
                  key_info.init_vector_value);
    FromCppBinary(vldvARRAY_PROXY(&record.nonce, &record.nonce_size), key_info.nonce);
}

/// Zero-filled records, to be filled in.
template <class Record>
Record* AllocateResult(std::size_t count = 1)
{
    return Quill::AllocateZeroedStorage<Record>(count, "MallocAdapter");
}

/// Fills a record for each element. An empty list leaves the field as it is, which is null with a size of 0.
template <class Record, class Element>
void FromCppArray(std::type_identity_t<vldvARRAY_PROXY<Record*, uint64_t>> field,
                  const Quill::Vector<Element>& elements, void (*fill)(Record&, const Element&))
{
    if (elements.empty())
        return;

    Record* record = *field.data = AllocateResult<Record>(elements.size());
    *field.size = elements.size();
    for (const Element& element : elements)
        // Not null: the storage of a count above 0 is never null.
        // NOLINTNEXTLINE(clang-analyzer-core.NonNullParamChecker)
        fill(*record++, element);
}

// Back from the game. None of these resets the field that it releases.

inline void FreeCString(const char* const* field)
{
    Quill::FreeStorage(*field);
}

/// One element of an array of texts.
inline void ReleaseCString(const char* element)
{
    Quill::FreeStorage(element);
}

template <class Record>
void ReleaseCStringPair(const Record& record)
{
    const auto& [first, second] = record;
    FreeCString(&first);
    FreeCString(&second);
}

template <class Record>
void ReleaseCStringTriple(const Record& record)
{
    const auto& [first, second, third] = record;
    FreeCString(&first);
    FreeCString(&second);
    FreeCString(&third);
}

template <class Record>
void ReleaseKeyInfo(const Record& record)
{
    for (const auto* bytes : {record.key, record.hash_key, record.init_vector_value, record.nonce})
        Quill::FreeStorage(bytes);
}

/// Releases what each element holds, and then the array.
template <class Element, class ReleaseElement>
void ReleaseArray(Element* elements, uint64_t count, ReleaseElement release_element)
{
    for (Element& element : AsSpan(elements, count))
        release_element(element);
    Quill::FreeStorage(elements);
}

/// One record that `fill` fills in, for the game to own; null if there is no memory for it, after `release` has taken
/// back what was made.
template <class Record, class Fill>
Record* MakeRecord(Fill fill, void (*release)(Record&))
{
    Quill::Owned<Record> record;
    try
    {
        record = Quill::MakeOwned<Record>();
        fill(*record);
    }
    catch (const std::bad_alloc&)
    {
        if (record)
            release(*record);
        return nullptr;
    }
    return record.release();
}

/// A record of `items` and their `count`, which `fill` makes of `elements`, for the game to own; null if there is no
/// memory for it.
template <class Record, class Item, class Element>
Record* MakeItems(const Quill::Vector<Element>& elements, void (*fill)(Item&, const Element&), void (*release)(Record&))
{
    return MakeRecord<Record>(
        [&](Record& record) {
            FromCppArray({&record.items, &record.count}, elements, fill);
        },
        release);
}

/// Takes back a record of MakeRecord(), with what it holds. Null does nothing.
template <class Record>
void ReleaseRecord(Record* pointer, void (*release)(Record&))
{
    if (const Quill::Owned<Record> record{pointer})
        release(*record);
}

/// What the game's own pointer to a record that it hands back points to. The pointer is null afterwards, in every state
/// of the library. A null pointer to it gives null.
template <class Record>
Record* TakeAt(Record** field)
{
    return field ? std::exchange(*field, nullptr) : nullptr;
}

} // namespace vldv::converter
