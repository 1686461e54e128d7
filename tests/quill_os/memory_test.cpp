// The allocator, its statistics, and what is built on it.

#include "quill_os/quill_memory.h"
#include "support/library_test.h"
#include "velda5/economy.h"
#include "velda5/game_configuration.h"
#include "velda5/matchmake.h"
#include "velda5/party.h"
#include "velda5/signaling.h"

#include <stdexcept>

namespace Quill::Testing {
namespace {

class Memory : public LibraryTest
{
protected:
    static velda5_memory_status Status()
    {
        velda5_memory_status status{-1, -1, -1};
        velda5_retreive_memory_status(&status);
        return status;
    }

    void ExpectTrueStatistics() const
    {
        EXPECT_EQ(Status().allocations, heap.LiveBlocks());
        EXPECT_EQ(Status().bytes_in_use, heap.LiveBytes());
    }

    StdMalloc& allocator = GetAllocator();
};

TEST_F(Memory, TheStatisticsFollowTheBlocksAndAreClearedAtTheEnd)
{
    const int64_t before = Status().bytes_in_use;

    void* block = allocator.Realloc(nullptr, 100, 8, "test");
    ExpectTrueStatistics();
    block = allocator.Realloc(block, 50'000, 8, "test");
    ExpectTrueStatistics();
    EXPECT_EQ(allocator.Realloc(block, 0, 8, "test"), nullptr);
    allocator.Free(nullptr, 8);
    ExpectTrueStatistics();

    EXPECT_EQ(Status().peak_bytes, before + 50'000);
    allocator.MemoryReport();
    EXPECT_THAT(TakeLines("MEMORY"),
                ElementsAre("QUILL/MEMORY/STAT: MemoryReport - Allocations " + std::to_string(heap.LiveBlocks()) +
                            " for " + std::to_string(before) +
                            " bytes, maximum usage: " + std::to_string(before + 50'000) + " bytes"));

    velda5_term();
    EXPECT_THAT(Status(), FieldsAre(0, 0, 0));
}

TEST_F(Memory, AFailureLeavesTheStatisticsTrue)
{
    void* block = allocator.Alloc(100, 8, "test");

    heap.FailAfter(0);
    EXPECT_EQ(allocator.Alloc(100, 8, "test"), nullptr);
    ExpectTrueStatistics();

    heap.FailAfter(0);
    EXPECT_EQ(allocator.Realloc(block, 200, 8, "test"), nullptr);
    ExpectTrueStatistics();

    EXPECT_FALSE(allocator.SetHooks({.alloc = OsAlignedAlloc, .track_statistics = false}));
    EXPECT_THAT(TakeAssertions(), ElementsAre("false (memory options are invalid)"));
    allocator.Free(block, 8);
    ExpectTrueStatistics();
}

TEST_F(Memory, StatisticsAreKeptOnlyOnRequestAndNeedNoHooks)
{
    for (const bool track : {false, true})
    {
        velda5_term();
        hooks = {};
        hooks.track_statistics = track;
        ASSERT_EQ(Start(), VELDA5_SUCCESS);

        EXPECT_EQ(Status().bytes_in_use > 0, track);
        EXPECT_EQ(heap.LiveBlocks(), 0u);
    }
}

TEST_F(Memory, AnOwnedObjectComesBackThroughAnyBaseAndWhenItsConstructorThrows)
{
    struct First
    {
        virtual ~First() = default;
    };
    struct Second
    {
        virtual ~Second() = default;
    };
    struct Both : First, Second
    {
        explicit Both(bool fails)
        {
            if (fails)
                throw std::runtime_error("half built");
        }
    };
    const std::size_t before = heap.LiveBlocks();

    Owned<Second> object = MakeOwned<Both>(false);
    EXPECT_EQ(heap.LiveBlocks(), before + 1);
    object.reset();
    EXPECT_THROW(MakeOwned<Both>(true), std::runtime_error);

    EXPECT_EQ(heap.LiveBlocks(), before);
}

TEST_F(Memory, ContainerStorageIsZeroFilledAndNeverNull)
{
    MallocStdAdapter<char> adapter;
    char* storage = adapter.allocate(5);
    EXPECT_EQ(std::string(storage, 5), std::string(5, '\0'));
    adapter.deallocate(storage, 5);

    heap.FailAfter(0);
    EXPECT_THROW(Vector<int>(3), std::bad_alloc);
    EXPECT_THROW(MallocStdAdapter<uint64_t>().allocate(SIZE_MAX / 4), std::bad_alloc);
}

using MemoryAcrossStarts = UnstartedLibraryTest;

TEST_F(MemoryAcrossStarts, WhatTheGameIsGivenBeforeAStartGoesBackToTheHeapThatMadeIt)
{
    velda5_signaling_send_result* sent = velda5_signaling_send(nullptr, "user-bob", 1, nullptr, 0);
    velda5_string_array* invited = velda5_party_get_invited_users(nullptr);
    velda5_string_array* invites = velda5_party_get_received_invites(nullptr);
    velda5_economy_user_states* states = velda5_economy_get_cached_states(nullptr);
    velda5_layers_info_array* layers = velda5_game_configuration_get_layers_info(nullptr);
    velda5_matchmake_session_status* status = velda5_matchmake_session_get_status(nullptr);
    ASSERT_EQ(sent->code, VELDA5_SDK_NOT_INITIALIZED);

    // The hooks of the start never made these blocks, and fail the test when they are handed one.
    ASSERT_EQ(Start(), VELDA5_SUCCESS);
    velda5_release_signaling_send_result(sent);
    velda5_release_string_array(&invited);
    velda5_release_string_array(&invites);
    velda5_release_economy_user_states(states);
    velda5_release_layers_info_array(layers);
    velda5_release_matchmake_session_status(&status);

    // What the start makes is the hooks'.
    void* block = GetAllocator().Alloc(100, 8, "test");
    EXPECT_TRUE(heap.Holds(block, 100));
    GetAllocator().Free(block, 8);
}

TEST_F(MemoryAcrossStarts, ABlockMadeOutsideAStartKeepsItsHeapWhenItGrows)
{
    StdMalloc& allocator = GetAllocator();
    void* block = allocator.Realloc(nullptr, 10, 8, "test");
    ASSERT_EQ(Start(), VELDA5_SUCCESS);

    block = allocator.Realloc(block, 100'000, 8, "test");
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(heap.Holds(block, 1));
    velda5_term();
    allocator.Free(block, 8);
}

} // namespace
} // namespace Quill::Testing
