// The facts stream: writing, the rules that cut a pack, and the global context.

#include "quill_facts/quill_facts.h"

#include "Options.pb.h"
#include "quill_data_types/quill_murmur_hash.h"
#include "quill_data_types/quill_singleton.h"
#include "quill_facts/quill_facts_parser.h"
#include "quill_os/quill_os.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

namespace Quill {

using namespace Velda::Api::Facts;

namespace {

constexpr uint64_t FORCED_INTERVAL_MS = 60'000;
constexpr uint64_t PERIODIC_INTERVAL_MS = 900'000;
constexpr uint64_t DEBUG_INTERVAL_MS = 15'000;
constexpr uint64_t DEBUG_MODE_DURATION_MS = 900'000;

constexpr int LAST_WARNING_FREE_CHUNKS = 2;
constexpr std::size_t LINE_BUFFER_SIZE = 5120;
/// A plain text conversion bounded to what a line can hold.
constexpr std::string_view BOUNDED_TEXT = "%.5119s";
static_assert(LINE_BUFFER_SIZE == 5120, "BOUNDED_TEXT's precision is the size of a line less its end");
/// Room for the formats of the log as printf is to read them. A longer format is used as it is.
constexpr std::size_t BOUNDED_FORMAT_SIZE = 512;
constexpr uint32_t FORMAT_HASH_SEED = 0xF52793A2;
constexpr int PACK_VERSION_MAJOR = 2;
constexpr int PACK_VERSION_MINOR = 1;

constexpr PackQueueLines QUEUE_LINES{
    .queued = "QUILL/ADF: Facts pack queued! Total facts queued (%d)",
    .removed = "QUILL/ADF: Facts pack removed from queue! Total facts queued (%d)",
    .dropped = "QUILL/ADF,ERROR,ERRORTAG=facts_dropped: The queue is full, the oldest facts pack is dropped.",
};

constinit Singleton<AdfStream> _adf_stream;

/// Where a caller passes a double for a floating conversion with L, printf is to read a double there too: the library's
/// printf would read its own, wider `long double`.
constexpr bool DROPS_L_OF_FLOATING = std::is_same_v<OsInterfaceLongDouble, double>;

/// The next piece of the format as printf is to read it, and the length of the format that it stands for: a run of
/// plain text, or a conversion up to its length modifier's first letter or its conversion letter.
std::pair<std::string_view, std::size_t> NextPrintfPiece(std::string_view rest)
{
    if (!rest.starts_with('%'))
    {
        const std::size_t text = std::min(rest.find('%'), rest.size());
        return {rest.substr(0, text), text};
    }
    if (rest.starts_with("%s"))
        return {BOUNDED_TEXT, 2};

    const std::size_t head = std::min(rest.find_first_not_of(" #+-0123456789.*", 1), rest.size());
    const std::string_view tail = rest.substr(head);
    if (DROPS_L_OF_FLOATING && tail.size() > 1 && tail.front() == 'L' && IsFloatingConversion(tail[1]))
        return {rest.substr(0, head), head + 1};
    const std::size_t end = std::min(head + 1, rest.size());
    return {rest.substr(0, end), end};
}

/// The format as printf is to read it, which changes nothing of the first LINE_BUFFER_SIZE - 1 bytes of the line. Each
/// plain "%s" is bounded: a text that the bound cuts would have filled them anyway. The C library then need not run
/// through the rest of a long text only to count it, which glibc does some seventy times slower than it copies. Null
/// when the format does not fit, which none of the library's own does: only those reach the log callback.
const char* MakePrintfFormat(const char* format, std::span<char, BOUNDED_FORMAT_SIZE> storage)
{
    std::size_t used = 0;
    for (std::string_view rest = format; !rest.empty();)
    {
        const auto [piece, taken] = NextPrintfPiece(rest);
        if (used + piece.size() >= storage.size())
            return nullptr;
        std::ranges::copy(piece, storage.begin() + static_cast<std::ptrdiff_t>(used));
        used += piece.size();
        rest.remove_prefix(taken);
    }
    storage[used] = '\0';
    return storage.data();
}

/// The `desc` text of a contract's enum value; null for a number that is no value.
template <class Enum>
const char* Describe(Enum number)
{
    const auto* value = google::protobuf::GetEnumDescriptor<Enum>()->FindValueByNumber(number);
    return value ? value->options().GetExtension(Velda::Api::Infrastructure::desc).value().c_str() : nullptr;
}

} // namespace

AdfStream::AdfStream()
    : _context_update_format(std::string(Describe(CONTEXT_VALUE_GLOBAL_CONTEXT_UPDATE)) + ":'%s' %s"),
      _context_remove_format(std::string(Describe(CONTEXT_VALUE_GLOBAL_CONTEXT_REMOVE)) + ":'%s'"),
      _next_forced_dump_tick(OsGetTickCount() + 1),
      _uploader(QUEUE_LINES)
{}

void AdfStream::Init(const Identity& identity, LogCallback log_callback)
{
    if (Q3L_ASSERT(_adf_stream == nullptr))
        _adf_stream.Create();
    auto& log_handler_callback = _adf_stream->log_handler_callback;
    Q3L_ASSERT(log_handler_callback == nullptr);
    log_handler_callback = log_callback;
    SetLogSink(WriteLine);

    SetFactContext(CONTEXT_VALUE_SDK_VERSION, identity.sdk_version);
    UpdateContext("SDK_CONFIGURATION", "Retail");
    SetFactContext(CONTEXT_VALUE_CLIENT_VERSION, identity.application_version);
    SetFactContext(CONTEXT_VALUE_PLATFORM, "x64");
    SetFactContext(CONTEXT_VALUE_TITLE_ID, identity.title_id);
    UpdateContext("TITLE_NAME", identity.title_name);
}

void AdfStream::Update()
{
    if (!Q3L_ASSERT(_adf_stream != nullptr))
        return;

    AdfStream& stream = *_adf_stream;
    if (stream.IsDumpDue())
        stream.Dump();
    stream._uploader.SendFromQueue();
    stream._last_warning_given.store(false, std::memory_order_relaxed);
}

void AdfStream::Term() noexcept
{
    q3l_log("QUILL/ADF:ADF_STREAM_TERM");
    BestEffort([] {
        if (_adf_stream && _adf_stream->_uploader.IsAnySenderReady())
        {
            _adf_stream->Dump();
            _adf_stream->_uploader.SendFromQueue();
        }
    });
    _adf_stream.Destroy();
}

// Writing

bool AdfStream::WriteLine(LineKind kind, const char* format, va_list arguments) noexcept
{
    return _adf_stream.Visit([&](AdfStream& stream) {
        if (kind != LineKind::FACT)
            stream.CallLogHandler(format, arguments);
        return stream.WriteFact(kind == LineKind::LOG_UNCHECKED, format, arguments);
    });
}

void AdfStream::CallLogHandler(const char* format, va_list arguments) const
{
    const LogCallback handler = log_handler_callback;
    if (!handler)
        return;

    // On the stack: a thread-local buffer would cost each thread an allocation.
    std::array<char, LINE_BUFFER_SIZE> line;
    line.front() = '\0';
    std::array<char, BOUNDED_FORMAT_SIZE> printf_format;
    const char* const made = MakePrintfFormat(format, printf_format);
    va_list copy;
    va_copy(copy, arguments);
    std::vsnprintf(line.data(), line.size(), made ? made : format, copy);
    va_end(copy);
    BestEffort([&] { handler(line.data()); });
}

bool AdfStream::WriteFact(bool unchecked, const char* format, va_list arguments)
{
    const uint64_t tick = OsGetTickCount();
    _flood_counter.CountWrite(tick);
    WarnWhenNearlyFull();

    const auto argsDataSize = PackFactArguments(nullptr, 0, format, arguments);
    if (!argsDataSize)
        return false;
    const std::size_t format_length = std::strlen(format);
    const std::size_t fullDataSize = format_length + 1 + *argsDataSize;
    if (fullDataSize >= THREAD_CHUNK_DATA_SIZE)
        return !unchecked && Q3L_ASSERT(fullDataSize < THREAD_CHUNK_DATA_SIZE);

    const uint32_t hash = MurmurHash3_x86_32(format, static_cast<uint32_t>(format_length), FORMAT_HASH_SEED);
    auto dataSize2 = argsDataSize;
    const auto fill = [&](const Store::Place& place, FactEntry& entry) -> std::optional<std::size_t> {
        std::size_t end = place.used;
        const auto stored_format = FindFormat(place, {format, format_length}, hash);
        if (!stored_format)
        {
            std::memcpy(&place.data[end], format, format_length + 1);
            end += format_length + 1;
        }
        entry.format_offset = stored_format.value_or(static_cast<uint16_t>(place.used));
        entry.arguments_offset = static_cast<uint16_t>(end);
        entry.format_hash = hash;

        // The sizes differ only if another thread is changing a text, and such a record may not have fitted.
        dataSize2 = PackFactArguments(&place.data[end], place.data.size() - end, format, arguments);
        return dataSize2 == argsDataSize ? std::optional(end + *dataSize2 - place.used) : std::nullopt;
    };
    const bool stored = _store.Write(tick, fullDataSize, fill);
    Q3L_ASSERT(dataSize2 == argsDataSize);
    return stored;
}

void AdfStream::WarnWhenNearlyFull()
{
    const int free_chunks = _store.GetFreeChunks();
    if (free_chunks < LAST_WARNING_FREE_CHUNKS && !_last_warning_given.exchange(true, std::memory_order_relaxed))
        q3l_log(
            "QUILL/ADF,SPAMFATAL,ERRORTAG=facts_spam: LAST WARNING! Chunks free now: %d. Some facts may be lost during this frame.",
            free_chunks);
}

std::optional<uint16_t> AdfStream::FindFormat(const Store::Place& place, std::string_view format, uint32_t hash)
{
    for (const FactEntry& entry : place.earlier_entries)
    {
        if (entry.format_hash == hash && format == &place.data[entry.format_offset])
            return entry.format_offset;
    }
    return std::nullopt;
}

void WriteGameLine(const char* tag, int32_t level, const char* text)
{
    const TaggedFormat format(tag, level == 0 ? ",ERROR:%s" : level == 1 ? ",WARNING:%s" : ":%s");
    q3l_fact(format.c_str(), text);
}

// Cutting packs

bool AdfStream::IsDumpDue()
{
    if (const int chunks_in_use = _store.GetChunksInUse(); chunks_in_use >= STRONG_DUMP_CHUNKS)
    {
        q3l_log("QUILL/ADF:ADF_STRONG_CRITERIA [%d]", chunks_in_use);
        return true;
    }
    if (!_uploader.IsAnySenderReady())
        return false;

    const uint64_t now = OsGetTickCount();
    if (_forced_dump_requested && now >= _next_forced_dump_tick)
    {
        _next_forced_dump_tick = now + FORCED_INTERVAL_MS + 1;
        q3l_log("QUILL/ADF:ADF_FORCE_DUMP");
        return true;
    }

    const bool debug_mode = _debug_mode_tick && now - *_debug_mode_tick < DEBUG_MODE_DURATION_MS;
    return _store.IsLastDumpOlderThan(debug_mode ? DEBUG_INTERVAL_MS : PERIODIC_INTERVAL_MS);
}

void AdfStream::Dump()
{
    _forced_dump_requested = false;
    if (_store.IsEmpty())
        return;

    // Copied first, so that running out of memory here leaves the facts where they are.
    Context context_at_cut = _context;
    auto dumped = _store.Dump();
    if (!dumped)
        return;

    if (IsBackendTimeSynced())
        dumped->times.ConvertToBackendTime(ToBackendTime);
    const Context context_at_start = std::exchange(_snapshot, std::move(context_at_cut));

    const auto has_session = [](const FactsSender* sender) { return !sender->GetKernelSessionId().empty(); };
    if (std::ranges::any_of(_uploader.GetSenders(), has_session))
        _uploader.AddPack(BuildPack(*dumped, context_at_start));
}

FactsPack AdfStream::BuildPack(const DumpedPack& dumped, const Context& context)
{
    FactsPack pack;
    FactsPackHeader& header = pack.header;
    header.set_format(FACTS_PACK_FORMAT_PRINTF_RAW);
    header.mutable_version()->set_major(PACK_VERSION_MAJOR);
    header.mutable_version()->set_minor(PACK_VERSION_MINOR);
    header.set_pack_number(static_cast<int32_t>(dumped.pack_number));
    header.set_init_time(dumped.times.init_time);
    header.set_start_time(dumped.times.start_time);
    header.set_end_time(dumped.times.end_time);
    header.mutable_options()->set_is_local_time(dumped.times.is_local_time);
    header.mutable_options()->set_is_compressed(true);
    for (const ContextRecord& record : context)
    {
        if (record.removed)
            continue;
        FactsContext& property = *header.add_context();
        property.set_property_name(record.key);
        property.set_property_value(record.value);
    }

    if (const long error = CompressBlob(dumped.entries, pack.entries))
        q3l_log(
            "QUILL/ADF,ERROR,ERRORTAG=compression_error: entries of facts can't be compressed, too heavy. error: %ld.",
            error);
    if (const long error = CompressBlob(dumped.data, pack.data))
        q3l_log("QUILL/ADF,ERROR,ERRORTAG=compression_error: data of facts can't be compressed, too heavy. error: %ld.",
                error);
    return pack;
}

void AdfStream::EnableDebugMode()
{
    if (Q3L_ASSERT(_adf_stream != nullptr))
        _adf_stream->_debug_mode_tick = OsGetTickCount();
}

void RequestFactsDump()
{
    if (_adf_stream)
        _adf_stream->_forced_dump_requested = true;
}

void SendFactsNow()
{
    if (!_adf_stream)
        return;
    RequestFactsDump();
    AdfStream::Update();
}

void ForceFactsDump()
{
    if (_adf_stream)
        _adf_stream->_next_forced_dump_tick = 0;
    SendFactsNow();
}

void AddFactsSender(FactsSender* sender)
{
    if (Q3L_ASSERT(_adf_stream != nullptr))
        _adf_stream->_uploader.AddSender(sender);
}

void RemoveFactsSender(FactsSender* sender)
{
    if (Q3L_ASSERT(_adf_stream != nullptr))
        _adf_stream->_uploader.RemoveSender(sender);
}

// The global context

bool AdfStream::UpdateContext(const char* key, const char* value)
{
    if (!_adf_stream)
        return false;

    // Whatever can fail comes before the fact, which the backend takes for the change itself.
    ContextRecord changed{key, value};
    Context& context = _adf_stream->_context;
    context.reserve(context.size() + 1);
    if (!q3l_log(_adf_stream->_context_update_format.c_str(), key, value))
        return false;

    if (const auto record = std::ranges::find(context, key, &ContextRecord::key); record != context.end())
        *record = std::move(changed);
    else
        context.push_back(std::move(changed));
    return true;
}

bool AdfStream::RemoveContext(const char* key)
{
    if (!_adf_stream || !q3l_log(_adf_stream->_context_remove_format.c_str(), key))
        return false;

    Context& context = _adf_stream->_context;
    if (const auto record = std::ranges::find(context, key, &ContextRecord::key); record != context.end())
        record->removed = true;
    return true;
}

bool SetFactContext(ContextValue key, const std::string& value)
{
    const char* key_text = Describe(key);
    return key_text && AdfStream::UpdateContext(key_text, value.c_str());
}

bool RemoveFactContext(ContextValue key)
{
    const char* key_text = Describe(key);
    return key_text && AdfStream::RemoveContext(key_text);
}

bool SetFactRoleContext(FactRole role)
{
    const char* role_text = Describe(role);
    return role_text && SetFactContext(CONTEXT_VALUE_ROLE, role_text);
}

} // namespace Quill
