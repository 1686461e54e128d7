// Memory hooks that know every live block, and fail on request.

#pragma once

#include "velda5/core.h"

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>

namespace Quill::Testing {

/// There is one at a time, since hooks carry no context. New blocks are filled with garbage.
class CountingHeap
{
public:
    CountingHeap();
    ~CountingHeap();

    static velda5_memory_hooks Hooks();

    std::size_t LiveBlocks() const;
    std::size_t LiveBytes() const;
    /// Whether the bytes lie within one live block.
    bool Holds(const void* bytes, std::size_t size) const;
    /// Calls of the alloc and realloc hooks so far.
    std::size_t Requests() const;

    /// Lets this many requests succeed, and fails the one after them, or with `for_good` that one and all that follow.
    void FailAfter(std::size_t successes, bool for_good = false);

private:
    void* Alloc(std::size_t size, std::size_t alignment);
    void* Realloc(void* block, std::size_t size, std::size_t alignment);
    void Free(void* block);
    std::size_t SizeOf(void* block) const;

    mutable std::recursive_mutex _mutex;
    std::map<void*, std::size_t> _blocks;
    std::size_t _requests = 0;
    std::optional<std::size_t> _failing_request;
    bool _failing_for_good = false;
};

} // namespace Quill::Testing
