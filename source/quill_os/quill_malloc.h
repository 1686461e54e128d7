// The library's one allocator: the hooks that the game may replace, and the statistics.

#pragma once

#include "quill_os/quill_os.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Quill {

/// Either all four functions or none, which means the system's aligned heap.
struct MemoryHooks
{
    void* (*alloc)(std::size_t size, std::size_t alignment) = nullptr;
    void* (*realloc)(void* block, std::size_t size, std::size_t alignment) = nullptr;
    void (*free)(void* block) = nullptr;
    std::size_t (*msize)(void* block, std::size_t alignment) = nullptr;
    bool track_statistics = false;
};

/// Any thread may allocate and release. A tag names the kind of block for the reader and goes no further.
class StdMalloc
{
public:
    /// Null when the hook has no block.
    void* Alloc(std::size_t size, std::size_t alignment, const char* tag);
    /// A size of 0 releases the block. On failure the result is null and the block stays valid.
    void* Realloc(void* block, std::size_t size, std::size_t alignment, const char* tag);
    void Free(void* block, std::size_t alignment);

    /// Refuses a partial set and then changes nothing. Only while no other thread allocates and no block is live.
    bool SetHooks(const MemoryHooks& hooks);

    int64_t GetAllocationCount() const { return _allocation_count; }
    int64_t GetBytesInUse() const { return _bytes_in_use; }
    int64_t GetPeakBytes() const { return _peak_bytes; }
    /// Logs the statistics, if they are on.
    void MemoryReport() const;
    void ResetStatistics();

private:
    static constexpr MemoryHooks DEFAULT_HOOKS{OsAlignedAlloc, OsAlignedRealloc, OsAlignedFree, OsAlignedUsableSize};

    int64_t UsableSize(void* block, std::size_t alignment) const;
    void Count(int64_t blocks, int64_t bytes);

    MemoryHooks _hooks = DEFAULT_HOOKS;
    std::atomic<int64_t> _allocation_count = 0;
    std::atomic<int64_t> _bytes_in_use = 0;
    std::atomic<int64_t> _peak_bytes = 0;
};

/// Usable from the library's loading to its unloading.
StdMalloc& GetAllocator();

/// Brings the default hooks back and clears the statistics, once every block has been released.
void q3l_memory_term();

} // namespace Quill
