// The telemetry store: writing events, and the rules that cut a pack.

#include "quill_telemetry2/quill_aes.h"

namespace Quill {

namespace {

constexpr uint64_t DUMP_PERIOD_MS = 15'000;

constexpr PackQueueLines QUEUE_LINES{
    .queued = "QUILL/TELEMETRY: Telemetry pack queued! Total facts queued (%d)",
    .removed = "QUILL/TELEMETRY: Telemetry pack removed from queue! Total packs queued (%d)",
    .dropped = "QUILL/TELEMETRY,ERROR,ERRORTAG=facts_dropped: The queue is full, the oldest telemetry pack is dropped.",
};

} // namespace

AES::AES(const TelemetryTimeGetter& time_getter) : _time_getter(time_getter), _uploader(QUEUE_LINES) {}

bool AES::WriteThreadEvent(const TelemetryEvent& event)
{
    const std::size_t dataLength = event.ByteSize();
    if (!Q3L_ASSERT(dataLength < THREAD_CHUNK_DATA_SIZE))
        return false;

    return _store.Write(OsGetTickCount(), dataLength, [&](const Store::Place& place, EventEntry& entry) {
        entry.length = static_cast<uint16_t>(dataLength);
        entry.offset = static_cast<uint16_t>(place.used);
        return event.Serialize(&place.data[place.used], dataLength) ? std::optional(dataLength) : std::nullopt;
    });
}

void AES::Update()
{
    if (_store.GetChunksInUse() >= STRONG_DUMP_CHUNKS)
        return Dump();

    if (_uploader.IsAnySenderReady() && _store.IsLastDumpOlderThan(DUMP_PERIOD_MS))
        Dump();
    _uploader.SendFromQueue();
}

void AES::FinalDump() noexcept
{
    BestEffort([this] { Dump(); });
}

bool AES::UpdateContext(const char* /*name*/, const char* /*value*/)
{
    Q3L_ASSERT_MESSAGE(false, "AES::UpdateContext not implemented!!!");
    return true;
}

bool AES::RemoveContext(const char* /*name*/)
{
    Q3L_ASSERT_MESSAGE(false, "AES::RemoveContext not implemented!!!");
    return true;
}

void AES::Dump()
{
    auto dumped = _store.Dump();
    if (!dumped)
        return;

    if (_time_getter.IsSynced())
        dumped->times.ConvertToBackendTime([this](int64_t time) { return _time_getter.ToBackendTime(time); });
    _uploader.AddPack(BuildPack(*dumped));
}

TelemetryPack AES::BuildPack(const DumpedPack& dumped)
{
    TelemetryPack pack;
    pack.pack_number = dumped.pack_number;
    pack.times = dumped.times;

    if (const long error = CompressBlob(dumped.entries, pack.entries))
        q3l_log(
            "AES/UPLOADER,ERROR,ERRORTAG=compression_error: fact pack ENTRIES can't be compressed, too heavy, size: %ld, error: %ld",
            static_cast<long>(dumped.entries.size()), error);
    if (const long error = CompressBlob(dumped.data, pack.data))
        q3l_log(
            "QUILL/TELEMETRY,ERROR,ERRORTAG=compression_error: telemetry pack DATA can't be compressed, too heavy, size: %ld, error: %ld",
            static_cast<long>(dumped.data.size()), error);
    return pack;
}

} // namespace Quill
