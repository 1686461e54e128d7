// Owned objects and containers on the library's allocator. When the game's hook has no block they throw
// std::bad_alloc, which the export guard turns into the operation's failure.

#pragma once

#include "quill_os/quill_malloc.h"
#include "quill_os/quill_scope.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace Quill {

constexpr std::size_t MIN_ALLOC_ALIGNMENT = 8;

constexpr std::size_t GetAllocAlignment(std::size_t alignment)
{
    return std::max(alignment, MIN_ALLOC_ALIGNMENT);
}

// T may itself be a pointer, whose size is what the storage holds. NOLINTBEGIN(bugprone-sizeof-expression)

/// Raw storage for `count` objects. Null only for a count of 0, which a hook may answer so.
template <class T>
T* AllocateStorage(std::size_t count, const char* tag)
{
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T))
        throw std::bad_array_new_length();
    void* block = GetAllocator().Alloc(count * sizeof(T), GetAllocAlignment(alignof(T)), tag);
    if (!block && count != 0)
        throw std::bad_alloc();
    return static_cast<T*>(block);
}

template <class T>
T* AllocateZeroedStorage(std::size_t count, const char* tag)
{
    T* storage = AllocateStorage<T>(count, tag);
    if (storage)
        std::memset(static_cast<void*>(storage), 0, count * sizeof(T));
    return storage;
}

// NOLINTEND(bugprone-sizeof-expression)

/// Releases what one of the two functions above has given, or nothing for null.
template <class T>
void FreeStorage(const T* storage)
{
    GetAllocator().Free(const_cast<T*>(storage), GetAllocAlignment(alignof(T)));
}

struct RaiiDelete
{
    template <class T>
    void operator()(T* object) const
    {
        // Through a second base class, the object's address is not the block's.
        void* block = object;
        if constexpr (std::is_polymorphic_v<T>)
            block = dynamic_cast<void*>(object);
        object->~T();
        GetAllocator().Free(block, MIN_ALLOC_ALIGNMENT);
    }
};

template <class T>
using Owned = std::unique_ptr<T, RaiiDelete>;

template <class T, class... Arguments>
Owned<T> MakeOwned(Arguments&&... arguments)
{
    static_assert(alignof(T) <= MIN_ALLOC_ALIGNMENT, "RaiiDelete, which may see only a base class, assumes this");

    T* storage = AllocateStorage<T>(1, "RaiiAlloc");
    const ScopeExit free_unless_built([&] { FreeStorage(storage); });
    Owned<T> object(new (storage) T(std::forward<Arguments>(arguments)...));
    storage = nullptr;
    return object;
}

/// The allocator of standard containers. Its blocks are zero-filled.
template <class T>
struct MallocStdAdapter
{
    using value_type = T;

    MallocStdAdapter() = default;
    template <class Other>
    MallocStdAdapter(const MallocStdAdapter<Other>&)
    {}

    T* allocate(std::size_t count) { return AllocateZeroedStorage<T>(count, "MallocStdAdapter"); }
    void deallocate(T* storage, std::size_t /*count*/) { FreeStorage(storage); }

    friend bool operator==(MallocStdAdapter, MallocStdAdapter) { return true; }
};

template <class T>
using Vector = std::vector<T, MallocStdAdapter<T>>;

using Bytes = Vector<std::byte>;

/// What `convert` makes of each element, in order.
template <class Range, class Convert>
auto ToVector(const Range& elements, Convert convert)
{
    Vector<decltype(convert(*elements.begin()))> converted;
    converted.reserve(static_cast<std::size_t>(elements.size()));
    for (const auto& element : elements)
        converted.push_back(convert(element));
    return converted;
}

} // namespace Quill
