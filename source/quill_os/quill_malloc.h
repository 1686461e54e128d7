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
///
/// Every block goes back to the heap that made it. Between SetHooks() and End() a start is in force, and its hooks make
/// the blocks. Outside a start, and on a thread that has left the start (the game's, once it has asked for the end),
/// blocks come from the system's heap, take no part in the statistics, and are remembered: each goes back to that heap,
/// whichever hooks are in force when it is released. So the game may keep across a start what it was given outside one.
class StdMalloc
{
public:
    /// Null when the hook has no block.
    void* Alloc(std::size_t size, std::size_t alignment, const char* tag);
    /// A size of 0 releases the block. On failure the result is null and the block stays valid. A block keeps its heap.
    void* Realloc(void* block, std::size_t size, std::size_t alignment, const char* tag);
    void Free(void* block, std::size_t alignment);

    /// Begins a start with these hooks. Refuses a partial set and then changes nothing. Only while no other thread
    /// allocates and no block of an earlier start is live.
    bool SetHooks(const MemoryHooks& hooks);
    /// Ends the start: the system's heap comes back, and the statistics go off and are cleared. Every block of the
    /// start must have been released.
    void End();
    /// From here until End(), or until it is called with false, what this thread makes it makes as outside a start.
    static void LeaveStartOnThisThread(bool left = true);

    int64_t GetAllocationCount() const { return _allocation_count; }
    int64_t GetBytesInUse() const { return _bytes_in_use; }
    int64_t GetPeakBytes() const { return _peak_bytes; }
    /// Logs the statistics, if they are on.
    void MemoryReport() const;
    void ResetStatistics();

private:
    static constexpr MemoryHooks DEFAULT_HOOKS{OsAlignedAlloc, OsAlignedRealloc, OsAlignedFree, OsAlignedUsableSize};

    bool IsOutsideStart() const;
    int64_t UsableSize(void* block, std::size_t alignment) const;
    void Count(int64_t blocks, int64_t bytes);

    MemoryHooks _hooks = DEFAULT_HOOKS;
    std::atomic<bool> _started = false;
    std::atomic<int64_t> _allocation_count = 0;
    std::atomic<int64_t> _bytes_in_use = 0;
    std::atomic<int64_t> _peak_bytes = 0;
};

/// Usable from the library's loading to its unloading.
StdMalloc& GetAllocator();

/// StdMalloc::End().
void q3l_memory_term();

} // namespace Quill
