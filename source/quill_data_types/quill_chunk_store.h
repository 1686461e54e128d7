// The store behind the facts stream and the telemetry streams. Each writing thread fills a chain of chunks of its own,
// without waiting and without allocating; the game's thread dumps all chains into one pack, merged by time.

#pragma once

#include "quill_data_types/quill_fixed_pool.h"
#include "quill_data_types/quill_thread_manager.h"
#include "quill_os/quill_clock.h"
#include "quill_os/quill_locks.h"
#include "quill_os/quill_log.h"

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <utility>

namespace Quill {

constexpr int THREAD_CHUNK_COUNT = 128;
constexpr std::size_t THREAD_CHUNK_ENTRY_COUNT = 256;
/// An entry's data must be shorter than this.
constexpr std::size_t THREAD_CHUNK_DATA_SIZE = 32768;
constexpr int PACK_ENTRY_COUNT = THREAD_CHUNK_COUNT * THREAD_CHUNK_ENTRY_COUNT;
constexpr std::size_t PACK_DATA_SIZE = THREAD_CHUNK_COUNT * THREAD_CHUNK_DATA_SIZE;
/// With this many chunks in use a stream dumps at once, to leave room for the writers.
constexpr int STRONG_DUMP_CHUNKS = 85;

static_assert(std::endian::native == std::endian::little, "packs go to the backend as they lie in memory");

/// Milliseconds since 1970, by the computer's clock or by the backend's.
struct PackTimes
{
    int64_t init_time = 0;
    int64_t start_time = 0;
    int64_t end_time = 0;
    bool is_local_time = true;

    template <class Convert>
    void ConvertToBackendTime(Convert convert)
    {
        *this = {convert(init_time), convert(start_time), convert(end_time), false};
    }
};

/// What a dump has found. The bytes are the store's, and last until its next dump.
struct DumpedPack
{
    uint32_t pack_number;
    PackTimes times;
    std::span<const std::byte> entries;
    std::span<const std::byte> data;
};

/// `Entry` describes one item of a chunk. It has a `timeDiff`, which the store sets, and
/// `ToPackEntry(time, data_base)`, which gives the item's record in a pack. Stores of one `Entry` share their eight
/// writing threads.
template <class Entry>
class ChunkStore
{
public:
    /// Where a new entry goes.
    struct Place
    {
        /// The chunk's entries so far, and the data that they point into.
        std::span<const Entry> earlier_entries;
        std::span<char> data;
        /// The bytes of `data` that are taken.
        std::size_t used;
    };

    // Not defaulted, which would have the megabytes of the pool and the pack zero-filled.
    ChunkStore() {} // NOLINT(modernize-use-equals-default)

    /// From any thread: makes room for at most `size` bytes, fewer than THREAD_CHUNK_DATA_SIZE, and calls
    /// `fill(Place, Entry&)`. That returns how many bytes it has added behind `used`, or nothing to leave the chunk as
    /// it was; it must not log. False also when the thread has no record, its record is busy, or it gets no chunk.
    template <class Fill>
    bool Write(uint64_t tick, std::size_t size, Fill&& fill)
    {
        const auto number = ThreadManager<Entry>::GetRecordNumber();
        if (!number)
            return false;
        ThreadRecord& record = _records[*number];
        const std::unique_lock lock(record.busy, std::try_to_lock);
        if (!lock)
            return false;

        // A line that was logged since the caller read the tick is stored already, and a chain must ascend in time.
        record.last_tick = std::max(record.last_tick, tick);
        if (!HasRoom(record, size) && !TakeChunk(record))
            return false;

        ThreadChunk& chunk = threadChunkPool[record.current];
        Entry& entry = chunk.entries[chunk.count];
        const std::optional<std::size_t> added =
            fill(Place{std::span(chunk.entries).first(chunk.count), chunk.data, chunk.used}, entry);
        if (!added)
            return false;

        entry.timeDiff = static_cast<uint32_t>(record.last_tick - chunk.start_tick);
        chunk.used += *added;
        ++chunk.count;
        return true;
    }

    int GetFreeChunks() const { return threadChunkPool.GetFreeCount(); }
    int GetChunksInUse() const { return THREAD_CHUNK_COUNT - GetFreeChunks(); }
    bool IsEmpty() const { return GetChunksInUse() == 0; }

    /// Counts from the last dump that found something, or else from the store's creation.
    bool IsLastDumpOlderThan(uint64_t interval) const { return OsGetTickCount() - _last_dump_tick > interval; }

    /// On the game's thread: takes all that was written. Nothing, and no pack number spent, when no chunk is in use.
    std::optional<DumpedPack> Dump()
    {
        // An idle stream whose period has passed comes here every frame, and a write fails while we hold its record.
        if (IsEmpty())
            return std::nullopt;

        // A chunk leaves the pool only under its record's flag, so this finds at least one.
        const Detached detached = CollectThreadChunks();
        const uint64_t start_tick = FindStartTick(detached.chains);
        const int64_t duration = Merge(detached.chains, start_tick);
        for (int index = 0; index < THREAD_CHUNK_COUNT; ++index)
        {
            if (detached.chunks[static_cast<std::size_t>(index)])
            {
                threadChunkPool[index].state = TES_FREE;
                threadChunkPool.GiveBack(index);
            }
        }

        _last_dump_tick = OsGetTickCount();
        const int64_t start_time = TickToUtc(start_tick);
        return DumpedPack{
            .pack_number = _pack_counter++,
            .times = {TickToUtc(_creation_tick), start_time, start_time + duration},
            .entries = std::as_bytes(std::span(pack.entries).first(static_cast<std::size_t>(pack.entriesNumber))),
            .data = std::as_bytes(std::span(pack.data).first(pack.used)),
        };
    }

private:
    using PackEntry = decltype(std::declval<Entry>().ToPackEntry(0, 0));
    static_assert(sizeof(PackEntry) == 12, "the backend reads records of 12 bytes");

    enum ChunkState
    {
        TES_FREE,
        TES_IN_USE,
        TES_FLUSHING,
    };

    struct ThreadChunk
    {
        uint64_t start_tick;
        ChunkState state;
        /// The thread's next chunk, or NO_SLOT.
        int next;
        std::size_t count;
        std::size_t used;
        std::array<Entry, THREAD_CHUNK_ENTRY_COUNT> entries;
        std::array<char, THREAD_CHUNK_DATA_SIZE> data;
    };

    /// The chain of one thread. Whoever holds `busy` owns the record and its chunks.
    struct ThreadRecord
    {
        SpinFlag busy;
        int first = NO_SLOT;
        int current = NO_SLOT;
        uint64_t last_tick = 0;
    };

    struct PackBuffer
    {
        int entriesNumber;
        std::size_t used;
        std::array<PackEntry, PACK_ENTRY_COUNT> entries;
        std::array<char, PACK_DATA_SIZE> data;
    };

    /// The first chunk of each thread, or NO_SLOT.
    using Chains = std::array<int, MAX_WRITING_THREADS>;

    struct Detached
    {
        Chains chains;
        std::bitset<THREAD_CHUNK_COUNT> chunks;
    };

    /// The next entry of one chain that the merge has not taken yet.
    struct ChunkCursor
    {
        int curChunkId = NO_SLOT;
        std::size_t entry_index = 0;
        int64_t time_base = 0;
        uint32_t data_base = 0;
    };

    bool HasRoom(const ThreadRecord& record, std::size_t size)
    {
        if (record.current == NO_SLOT)
            return false;
        const ThreadChunk& chunk = threadChunkPool[record.current];
        return chunk.count < THREAD_CHUNK_ENTRY_COUNT && chunk.used + size < THREAD_CHUNK_DATA_SIZE;
    }

    /// When the pool is empty, the thread gives up its own oldest chunk.
    bool TakeChunk(ThreadRecord& record)
    {
        int index = threadChunkPool.Take();
        if (index == NO_SLOT)
        {
            if (record.first == NO_SLOT)
                return false;
            index = record.first;
            record.first = threadChunkPool[index].next;
        }

        ThreadChunk& chunk = threadChunkPool[index];
        chunk.start_tick = record.last_tick;
        chunk.state = TES_IN_USE;
        chunk.next = NO_SLOT;
        chunk.count = 0;
        chunk.used = 0;

        if (record.first == NO_SLOT)
            record.first = index;
        else
            threadChunkPool[record.current].next = index;
        record.current = index;
        return true;
    }

    Detached CollectThreadChunks()
    {
        Detached detached;
        std::ranges::transform(_records, detached.chains.begin(), [](ThreadRecord& record) {
            // The chain of a writer that the system has ended in mid-write stays where it is.
            std::unique_lock lock(record.busy, std::defer_lock);
            if (!LockUnlessAbandoned(lock))
                return NO_SLOT;
            record.current = NO_SLOT;
            return std::exchange(record.first, NO_SLOT);
        });

        for (const int first : detached.chains)
        {
            for (int currentPos = first; currentPos != NO_SLOT; currentPos = threadChunkPool[currentPos].next)
            {
                Q3L_ASSERT(threadChunkPool[currentPos].state == TES_IN_USE);
                threadChunkPool[currentPos].state = TES_FLUSHING;
                detached.chunks.set(static_cast<std::size_t>(currentPos));
            }
        }
        return detached;
    }

    uint64_t FindStartTick(const Chains& chains)
    {
        uint64_t start_tick = std::numeric_limits<uint64_t>::max();
        for (const int startIndex : chains)
        {
            if (startIndex == NO_SLOT)
                continue;
            Q3L_ASSERT(threadChunkPool[startIndex].state == TES_FLUSHING);
            start_tick = std::min(start_tick, threadChunkPool[startIndex].start_tick);
        }
        return start_tick;
    }

    /// Copies a chunk's data into the pack and points at its first entry.
    ChunkCursor StartCursor(int index, uint64_t start_tick)
    {
        // A chunk is empty when its first write failed. The next write would have gone into it, so it ends its chain.
        if (index == NO_SLOT || threadChunkPool[index].count == 0)
            return {};

        const ThreadChunk& chunk = threadChunkPool[index];
        const auto data_base = static_cast<uint32_t>(pack.used);
        std::copy_n(chunk.data.data(), chunk.used, pack.data.data() + pack.used);
        pack.used += chunk.used;
        return {index, 0, static_cast<int64_t>(chunk.start_tick - start_tick), data_base};
    }

    int64_t NextTime(const ChunkCursor& cursor)
    {
        if (cursor.curChunkId == NO_SLOT)
            return std::numeric_limits<int64_t>::max();
        return cursor.time_base + threadChunkPool[cursor.curChunkId].entries[cursor.entry_index].timeDiff;
    }

    /// Fills the pack in ascending time, equal times in the order of the threads. Returns the last entry's time.
    int64_t Merge(const Chains& chains, uint64_t start_tick)
    {
        pack.entriesNumber = 0;
        pack.used = 0;
        std::array<ChunkCursor, MAX_WRITING_THREADS> cursors;
        for (std::size_t thread = 0; thread < chains.size(); ++thread)
            cursors[thread] = StartCursor(chains[thread], start_tick);

        for (int64_t time = 0;;)
        {
            ChunkCursor& cursor =
                *std::ranges::min_element(cursors, {}, [this](const ChunkCursor& each) { return NextTime(each); });
            if (cursor.curChunkId == NO_SLOT ||
                !Q3L_ASSERT((pack.entriesNumber >= 0) && (pack.entriesNumber < PACK_ENTRY_COUNT)))
                return time;

            const ThreadChunk& chunk = threadChunkPool[cursor.curChunkId];
            time = NextTime(cursor);
            pack.entries[static_cast<std::size_t>(pack.entriesNumber++)] =
                chunk.entries[cursor.entry_index].ToPackEntry(static_cast<uint32_t>(time), cursor.data_base);
            if (++cursor.entry_index == chunk.count)
                cursor = StartCursor(chunk.next, start_tick);
        }
    }

    uint64_t _creation_tick = OsGetTickCount();
    uint64_t _last_dump_tick = _creation_tick;
    uint32_t _pack_counter = 1;
    std::array<ThreadRecord, MAX_WRITING_THREADS> _records;
    FixedPool<ThreadChunk, THREAD_CHUNK_COUNT> threadChunkPool;
    PackBuffer pack;
};

} // namespace Quill
