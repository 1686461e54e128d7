// The facts stream, the library's analytics recorder. A fact is a printf format with its raw arguments, and every log
// line is one. Any thread writes them, through quill_log.h; all that is declared here is for the game's thread.

#pragma once

#include "Facts/FactsContracts.pb.h"
#include "quill_data_types/quill_chunk_store.h"
#include "quill_data_types/quill_pack_uploader.h"
#include "quill_facts/quill_flood_counter.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Quill {

using LogCallback = void (*)(const char* line);

struct FactsPack
{
    Velda::Api::Facts::FactsPackHeader header;
    /// Two zlib streams.
    std::string entries;
    std::string data;
};

class FactsSender : public PackSender<FactsPack>
{
public:
    /// Empty before sign-in. While no sender has one, a dump discards its facts.
    virtual std::string GetKernelSessionId() const = 0;
};

/// Without a stream, the static operations and the functions below do nothing, and return false if anything.
class AdfStream
{
public:
    /// What the stream's first contexts tell.
    struct Identity
    {
        const char* sdk_version;
        const char* application_version;
        const char* title_id;
        const char* title_name;
    };

    /// From here on log lines reach `log_callback`, which may be null.
    static void Init(const Identity& identity, LogCallback log_callback);
    /// Once a frame: dumps when a rule says so, and sends from the queue.
    static void Update();
    /// Packs that are still queued are lost. Afterwards no thread is inside the log callback.
    static void Term() noexcept;

    /// A change of the global context is itself a fact. When that cannot be stored, nothing changes.
    static bool UpdateContext(const char* key, const char* value);
    static bool RemoveContext(const char* key);

    /// Makes the periodic dumps frequent for a while.
    static void EnableDebugMode();

    AdfStream();

private:
    friend void RequestFactsDump();
    friend void ForceFactsDump();
    friend void AddFactsSender(FactsSender* sender);
    friend void RemoveFactsSender(FactsSender* sender);

    /// A fact in a pack, as the backend reads it.
    struct PackEntry
    {
        uint32_t timeDiff;
        uint32_t format_offset;
        uint32_t arguments_offset;
    };

    /// A fact in a chunk.
    struct FactEntry
    {
        uint32_t timeDiff;
        uint16_t format_offset;
        uint16_t arguments_offset;
        uint32_t format_hash;

        PackEntry ToPackEntry(uint32_t time, uint32_t data_base) const
        {
            return {time, data_base + format_offset, data_base + arguments_offset};
        }
    };

    using Store = ChunkStore<FactEntry>;

    /// A removed key keeps its record, and so its place in the order.
    struct ContextRecord
    {
        std::string key;
        std::string value;
        bool removed = false;
    };
    using Context = Vector<ContextRecord>;

    static bool WriteLine(LineKind kind, const char* format, va_list arguments) noexcept;
    void CallLogHandler(const char* format, va_list arguments) const;
    bool WriteFact(bool unchecked, const char* format, va_list arguments);
    void WarnWhenNearlyFull();
    static std::optional<uint16_t> FindFormat(const Store::Place& place, std::string_view format, uint32_t hash);

    bool IsDumpDue();
    void Dump();
    static FactsPack BuildPack(const DumpedPack& dumped, const Context& context);

    std::atomic<LogCallback> log_handler_callback = nullptr;
    FloodCounter _flood_counter;
    std::atomic<bool> _last_warning_given = false;

    const std::string _context_update_format;
    const std::string _context_remove_format;
    Context _context;
    /// The context at the last cut, where the next pack's facts begin.
    Context _snapshot;

    bool _forced_dump_requested = false;
    /// The first tick at which a forced dump is allowed.
    uint64_t _next_forced_dump_tick;
    std::optional<uint64_t> _debug_mode_tick;

    PackUploader<FactsSender> _uploader;
    Store _store;
};

/// The keys of these three are the `desc` texts of the contract's values.
bool SetFactContext(Velda::Api::Facts::ContextValue key, const std::string& value);
bool RemoveFactContext(Velda::Api::Facts::ContextValue key);
bool SetFactRoleContext(Velda::Api::Facts::FactRole role);

/// Asks for a dump at the next update that has a ready sender; such dumps are at least a minute apart.
void RequestFactsDump();
/// The same with an update at once.
void SendFactsNow();
/// The same however recent the last forced dump.
void ForceFactsDump();

/// The sender is not owned, and removes itself before it is destroyed.
void AddFactsSender(FactsSender* sender);
void RemoveFactsSender(FactsSender* sender);

/// Stores a line of the game's own as a fact. Level 0 is an error and 1 a warning.
void WriteGameLine(const char* tag, int32_t level, const char* text);

} // namespace Quill
