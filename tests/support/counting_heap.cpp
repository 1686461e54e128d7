// The counting hooks, on top of the system's aligned heap.

#include "support/counting_heap.h"

#include "quill_os/quill_os.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace Quill::Testing {

namespace {

// Not zero, so that code which takes a new block for zeroed memory shows: a 32-bit field reads as
// 0xCDCDCDCD.
constexpr int GARBAGE = 0xCD;

CountingHeap* g_heap = nullptr;

} // namespace

CountingHeap::CountingHeap()
{
    g_heap = this;
}

CountingHeap::~CountingHeap()
{
    // From here on a hook would go through a null pointer, so the library must have finished with
    // its hooks before the heap goes.
    g_heap = nullptr;
}

velda5_memory_hooks CountingHeap::Hooks()
{
    return {
        .alloc = [](size_t size, size_t alignment) { return g_heap->Alloc(size, alignment); },
        .realloc = [](void* block, size_t size, size_t alignment) { return g_heap->Realloc(block, size, alignment); },
        .free = [](void* block) { g_heap->Free(block); },
        .msize = [](void* block, size_t) { return g_heap->SizeOf(block); },
        .track_statistics = 1,
    };
}

std::size_t CountingHeap::LiveBlocks() const
{
    const std::lock_guard lock(_mutex);
    return _blocks.size();
}

std::size_t CountingHeap::LiveBytes() const
{
    const std::lock_guard lock(_mutex);
    std::size_t bytes = 0;
    for (const auto& [block, size] : _blocks)
        bytes += size;
    return bytes;
}

// For a block of 64 bytes at 1000, 24 bytes at 1040 end at 1064 and are held, while 25 bytes are
// not. A range that spans two adjoining blocks is not held either.
bool CountingHeap::Holds(const void* bytes, std::size_t size) const
{
    const auto first = reinterpret_cast<std::uintptr_t>(bytes);
    const std::lock_guard lock(_mutex);
    // The block that begins last at or before the bytes.
    auto block = _blocks.upper_bound(const_cast<void*>(bytes));
    if (block == _blocks.begin())
        return false;
    --block;
    return first + size <= reinterpret_cast<std::uintptr_t>(block->first) + block->second;
}

std::size_t CountingHeap::Requests() const
{
    const std::lock_guard lock(_mutex);
    return _requests;
}

void CountingHeap::FailAfter(std::size_t successes, bool for_good)
{
    const std::lock_guard lock(_mutex);
    // Requests are numbered from 0 over the heap's whole life. After 5 requests, two successes
    // give 7: numbers 5 and 6 succeed, and 7 fails.
    _failing_request = _requests + successes;
    _failing_for_good = for_good;
}

void* CountingHeap::Alloc(std::size_t size, std::size_t alignment)
{
    EXPECT_GE(alignment, 8u);
    const std::lock_guard lock(_mutex);
    // A failed request is counted as well, so a single failure is not repeated by the next call.
    const std::size_t request = _requests++;
    if (request == _failing_request || (_failing_for_good && request > _failing_request))
        return nullptr;

    // Noting the block throws in the test that exhausts the default heap.
    std::unique_ptr<void, decltype(&OsAlignedFree)> block(OsAlignedAlloc(size, alignment), OsAlignedFree);
    // If the map throws, `block` still owns the memory and frees it; ownership is released only
    // once the block is noted.
    _blocks[block.get()] = size;
    return std::memset(block.release(), GARBAGE, size);
}

void* CountingHeap::Realloc(void* block, std::size_t size, std::size_t alignment)
{
    // Always a new block, even when shrinking, so a pointer kept from before is never valid by
    // luck. If this fails, the old block stays live and unchanged, as with the standard realloc().
    void* moved = Alloc(size, alignment);
    if (moved && block)
    {
        // Growing from 16 to 64 bytes copies 16 and leaves 48 of garbage; shrinking from 64 to 16
        // copies 16.
        std::memcpy(moved, block, std::min(size, SizeOf(block)));
        Free(block);
    }
    return moved;
}

void CountingHeap::Free(void* block)
{
    const std::lock_guard lock(_mutex);
    // The assertion returns from the function, so a block freed twice is reported and does not
    // reach the system's heap again.
    ASSERT_EQ(_blocks.erase(block), 1u) << "the free hook got a block that is not live";
    OsAlignedFree(block);
}

std::size_t CountingHeap::SizeOf(void* block) const
{
    const std::lock_guard lock(_mutex);
    const auto live = _blocks.find(block);
    if (live == _blocks.end())
    {
        ADD_FAILURE() << "the msize hook got a block that is not live";
        return 0;
    }
    return live->second;
}

} // namespace Quill::Testing
