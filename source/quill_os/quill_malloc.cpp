// The allocator. Its statistics change only when an operation has succeeded.

#include "quill_os/quill_malloc.h"

#include "quill_os/quill_log.h"

namespace Quill {

namespace {

constinit StdMalloc gStdMalloc;

} // namespace

void* StdMalloc::Alloc(std::size_t size, std::size_t alignment, const char* /*tag*/)
{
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
    return true;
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
    gStdMalloc.SetHooks({});
    gStdMalloc.ResetStatistics();
}

} // namespace Quill
