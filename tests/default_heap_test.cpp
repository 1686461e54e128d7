// What the library asks of the runtime's own heap, which the memory hooks do not see.

#include "support/library_test.h"
#include "support/packs.h"

#include <cstddef>
#include <new>

namespace {

std::size_t g_requests = 0;
bool g_exhausted = false;

void* Allocate(std::size_t size, std::size_t alignment)
{
    ++g_requests;
    void* block = g_exhausted ? nullptr : Quill::OsAlignedAlloc(size, alignment);
    return block ? block : throw std::bad_alloc();
}

} // namespace

// Every form that the program pairs, so that no block of ours reaches a sanitizer's operator delete or the reverse.
// clang-format off
void* operator new(std::size_t size) { return Allocate(size, alignof(std::max_align_t)); }
void* operator new(std::size_t size, std::align_val_t alignment) { return Allocate(size, std::size_t(alignment)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return g_exhausted ? nullptr : operator new(size); }
void operator delete(void* block) noexcept { Quill::OsAlignedFree(block); }
void operator delete(void* block, std::size_t) noexcept { Quill::OsAlignedFree(block); }
void operator delete(void* block, std::align_val_t) noexcept { Quill::OsAlignedFree(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { Quill::OsAlignedFree(block); }
// clang-format on

namespace Quill::Testing {
namespace {

class DefaultHeap : public LibraryTest
{
protected:
    /// Collecting the log would allocate.
    DefaultHeap()
    {
        log_callback = [](const char*) {};
    }
};

TEST_F(DefaultHeap, WritingAFactAllocatesNothing)
{
    const std::size_t hook_requests = heap.Requests();
    const std::size_t default_requests = g_requests;

    // Enough for the flood warnings, and to fill the pool and reuse its chunks.
    int stored = 0;
    for (int index = 0; index < 20'000; ++index)
    {
        stored += velda5_fact("GAME/MATCH:%d %s %f %ls", index, "a text too long for a small string", 1.5, L"wide");
        velda5_simple_log("GAME/A_TAG_TOO_LONG_FOR_A_SMALL_STRING", 1, "text");
    }

    EXPECT_EQ(g_requests, default_requests);
    EXPECT_EQ(heap.Requests(), hook_requests);
    EXPECT_EQ(stored, 20'000);
}

TEST_F(DefaultHeap, ItsExhaustionFailsTheOperationAndNotTheGame)
{
    {
        TestFactsSender sender;
        EXPECT_TRUE(velda5_telemetry_typed_event("type", 1, "{}"));

        g_exhausted = true;
        const bool event_stored = velda5_telemetry_typed_event("type", 1, "{}");
        const bool context_set = velda5_fact_context_add("a key too long for a small string", "value");
        const uint32_t flushed = velda5_fact_flush("no memory");
        g_exhausted = false;

        EXPECT_FALSE(event_stored);
        EXPECT_FALSE(context_set);
        EXPECT_EQ(flushed, VELDA5_SUCCESS);
        EXPECT_EQ(velda5_fact_flush("memory again"), VELDA5_SUCCESS);
        ASSERT_THAT(sender.packs, SizeIs(1));
        EXPECT_THAT(TextsOf(sender.packs[0]),
                    AllOf(Contains(HasSubstr("(no memory)")), Not(Contains(HasSubstr("a key")))));
    }

    g_exhausted = true;
    velda5_term();
    g_exhausted = false;
    EXPECT_FALSE(velda5_is_initialized());
}

} // namespace
} // namespace Quill::Testing
