// AES: the pack store behind one telemetry stream. The name is the stream's own; no cipher is involved.

#pragma once

#include "quill_data_types/quill_chunk_store.h"
#include "quill_data_types/quill_pack_uploader.h"

#include <cstdint>
#include <string>
#include <utility>

namespace Quill {

class TelemetryEvent
{
public:
    virtual ~TelemetryEvent() = default;

    /// The length of the encoding.
    virtual std::size_t ByteSize() const = 0;
    /// Writes exactly `length` bytes, as ByteSize() has just answered. It must not log.
    virtual bool Serialize(char* buffer, std::size_t length) const = 0;
};

class TelemetryTimeGetter
{
public:
    virtual ~TelemetryTimeGetter() = default;

    virtual bool IsSynced() const = 0;
    virtual int64_t ToBackendTime(int64_t utc_time) const = 0;
};

struct TelemetryPack
{
    uint32_t version_major = 3;
    uint32_t version_minor = 0;
    uint32_t pack_number = 0;
    PackTimes times;
    bool is_compressed = true;
    /// Names and values; empty for as long as AES::UpdateContext() is not implemented.
    Vector<std::pair<std::string, std::string>> contexts;
    /// Two zlib streams.
    std::string entries;
    std::string data;
};

using TelemetryPackSender = PackSender<TelemetryPack>;

/// Any thread may write events; everything else is for the game's thread.
class AES
{
public:
    explicit AES(const TelemetryTimeGetter& time_getter);

    /// True when the event is stored. Never waits.
    bool WriteThreadEvent(const TelemetryEvent& event);

    /// Once a frame: dumps when a rule says so, and sends from the queue.
    void Update();
    /// Dumps whatever the rules say, just before the store is destroyed.
    void FinalDump() noexcept;

    /// The sender is not owned, and removes itself before it is destroyed.
    void AddSender(TelemetryPackSender* sender) { _uploader.AddSender(sender); }
    void RemoveSender(TelemetryPackSender* sender) { _uploader.RemoveSender(sender); }

    /// Not implemented: each is an assertion, changes nothing and returns true.
    bool UpdateContext(const char* name, const char* value);
    bool RemoveContext(const char* name);

private:
    /// An event in a pack, as the backend reads it.
    struct TelemetryPackEntry
    {
        uint32_t timeDiff;
        uint32_t length;
        uint32_t offset;
    };

    /// An event in a chunk.
    struct EventEntry
    {
        uint32_t timeDiff;
        uint16_t length;
        uint16_t offset;

        TelemetryPackEntry ToPackEntry(uint32_t time, uint32_t data_base) const
        {
            return {time, length, data_base + offset};
        }
    };

    using Store = ChunkStore<EventEntry>;
    using Uploader = PackUploader<TelemetryPackSender>;

    void Dump();
    static TelemetryPack BuildPack(const DumpedPack& dumped);

    const TelemetryTimeGetter& _time_getter;
    Uploader _uploader;
    Store _store;
};

} // namespace Quill
