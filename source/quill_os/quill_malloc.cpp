// The allocator. Its statistics change only when an operation has succeeded.

#include "quill_os/quill_malloc.h"

#include "quill_os/quill_log.h"

#include <mutex>
#include <new>
#include <unordered_set>

namespace Quill {

namespace {

constinit StdMalloc gStdMalloc;
constinit thread_local bool t_left_start = false;

/// The live blocks made outside a start. While there are none, as in nearly every process, asking costs one atomic
/// read.
class OutsideBlocks
{
public:
    /// False when there is no memory to remember the block.
    bool Add(void* block) noexcept
    {
        try
        {
            const std::lock_guard lock(_mutex);
            _blocks.insert(block);
            _count = _blocks.size();
            return true;
        }
        catch (...)
        {
            return false;
        }
    }

    /// Whether the block is one of them; it is forgotten.
    bool Take(void* block)
    {
        if (_count.load(std::memory_order_acquire) == 0)
            return false;
        const std::lock_guard lock(_mutex);
        const bool taken = _blocks.erase(block) != 0;
        _count = _blocks.size();
        return taken;
    }

    /// Puts `moved` in the place of one of them, which needs no memory.
    void Replace(void* block, void* moved)
    {
        const std::lock_guard lock(_mutex);
        auto node = _blocks.extract(block);
        node.value() = moved;
        _blocks.insert(std::move(node));
    }

    bool Contains(void* block)
    {
        if (_count.load(std::memory_order_acquire) == 0)
            return false;
        const std::lock_guard lock(_mutex);
        return _blocks.contains(block);
    }

private:
    std::mutex _mutex;
    std::unordered_set<void*> _blocks;
    std::atomic<std::size_t> _count = 0;
};

/// Blocks may be released as the process ends, after the static objects have ended; so it never ends.
OutsideBlocks& GetOutsideBlocks()
{
    alignas(OutsideBlocks) static std::byte storage[sizeof(OutsideBlocks)];
    static OutsideBlocks& blocks = *new (storage) OutsideBlocks;
    return blocks;
}

/// Null when there is no block, or no memory to remember it.
void* RememberOutside(void* block)
{
    if (block && !GetOutsideBlocks().Add(block))
    {
        OsAlignedFree(block);
        return nullptr;
    }
    return block;
}

} // namespace

void* StdMalloc::Alloc(std::size_t size, std::size_t alignment, const char* /*tag*/)
{
    if (IsOutsideStart())
        return RememberOutside(DEFAULT_HOOKS.alloc(size, alignment));

    void* block = _hooks.alloc(size, alignment);
    if (block && _hooks.track_statistics)
        Count(1, UsableSize(block, alignment));
    return block;
}

void* StdMalloc::Realloc(void* block, std::size_t size, std::size_t alignment, const char* /*tag*/)
{
    if (size == 0)
    {
        Free(block, alignment);
        return nullptr;
    }
    if (block ? GetOutsideBlocks().Contains(block) : IsOutsideStart())
    {
        void* moved = DEFAULT_HOOKS.realloc(block, size, alignment);
        if (!block)
            return RememberOutside(moved);
        if (moved)
            GetOutsideBlocks().Replace(block, moved);
        return moved;
    }
    if (!_hooks.track_statistics)
        return _hooks.realloc(block, size, alignment);

    const int64_t old_blocks = block ? 1 : 0;
    const int64_t old_bytes = block ? UsableSize(block, alignment) : 0;
    void* moved = _hooks.realloc(block, size, alignment);
    if (moved)
        Count(1 - old_blocks, UsableSize(moved, alignment) - old_bytes);
    return moved;
}

void StdMalloc::Free(void* block, std::size_t alignment)
{
    if (!block)
        return;
    if (GetOutsideBlocks().Take(block))
        return DEFAULT_HOOKS.free(block);
    if (_hooks.track_statistics)
        Count(-1, -UsableSize(block, alignment));
    _hooks.free(block);
}

bool StdMalloc::SetHooks(const MemoryHooks& hooks)
{
    const bool all = hooks.alloc && hooks.realloc && hooks.free && hooks.msize;
    const bool any = hooks.alloc || hooks.realloc || hooks.free || hooks.msize;
    if (any && !all)
        return Q3L_ASSERT_MESSAGE(false, "memory options are invalid");

    _hooks = all ? hooks : DEFAULT_HOOKS;
    _hooks.track_statistics = hooks.track_statistics;
    _started = true;
    return true;
}

void StdMalloc::End()
{
    _hooks = DEFAULT_HOOKS;
    _started = false;
    LeaveStartOnThisThread(false);
    ResetStatistics();
}

void StdMalloc::LeaveStartOnThisThread(bool left)
{
    t_left_start = left;
}

void StdMalloc::MemoryReport() const
{
    if (_hooks.track_statistics)
        q3l_log("QUILL/MEMORY/STAT: MemoryReport - Allocations %lld for %lld bytes, maximum usage: %lld bytes",
                static_cast<long long>(GetAllocationCount()), static_cast<long long>(GetBytesInUse()),
                static_cast<long long>(GetPeakBytes()));
}

void StdMalloc::ResetStatistics()
{
    _allocation_count = 0;
    _bytes_in_use = 0;
    _peak_bytes = 0;
}

bool StdMalloc::IsOutsideStart() const
{
    return !_started.load(std::memory_order_relaxed) || t_left_start;
}

int64_t StdMalloc::UsableSize(void* block, std::size_t alignment) const
{
    return static_cast<int64_t>(_hooks.msize(block, alignment));
}

void StdMalloc::Count(int64_t blocks, int64_t bytes)
{
    _allocation_count += blocks;
    const int64_t in_use = _bytes_in_use += bytes;
    for (int64_t peak = _peak_bytes; in_use > peak && !_peak_bytes.compare_exchange_weak(peak, in_use);)
        continue;
}

StdMalloc& GetAllocator()
{
    return gStdMalloc;
}

void q3l_memory_term()
{
    gStdMalloc.End();
}

} // namespace Quill
