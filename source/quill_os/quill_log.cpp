// The entries of the log, and the assertion lines.

#include "quill_os/quill_log.h"

#include "quill_os/quill_os.h"

#include <algorithm>
#include <atomic>

namespace Quill {

namespace {

/// In a record: where va_list carries attributes, as on Windows, a template argument would lose them.
struct SinkRecord
{
    LogSink sink;
};
std::atomic<SinkRecord> g_sink = SinkRecord{nullptr};

// Every entry point ends here. False means that there was no sink, no format, or that the sink
// itself returned false.
bool Write(LineKind kind, const char* format, va_list arguments)
{
    // Loaded once, so the pointer tested is the pointer called, even if SetLogSink() runs in
    // between.
    const LogSink sink = g_sink.load(std::memory_order_relaxed).sink;
    return sink && format && sink(kind, format, arguments);
}

} // namespace

bool q3l_log(const char* format, ...) noexcept
{
    va_list arguments;
    va_start(arguments, format);
    // Kept in a local because va_end must run before the return.
    const bool stored = Write(LineKind::LOG, format, arguments);
    va_end(arguments);
    return stored;
}

bool q3l_log_unchecked(const char* format, ...) noexcept
{
    va_list arguments;
    va_start(arguments, format);
    const bool stored = Write(LineKind::LOG_UNCHECKED, format, arguments);
    va_end(arguments);
    return stored;
}

bool q3l_fact(const char* format, ...) noexcept
{
    va_list arguments;
    va_start(arguments, format);
    const bool stored = q3l_fact_v(format, arguments);
    va_end(arguments);
    return stored;
}

// The caller starts and ends `arguments`.
bool q3l_fact_v(const char* format, va_list arguments) noexcept
{
    return Write(LineKind::FACT, format, arguments);
}

TaggedFormat::TaggedFormat(std::string_view tag, std::string_view rest)
{
    // Reserves the exact final length, since a monotonic buffer doesn't reuse what a growing
    // string leaves behind. Tag "50%" with rest ": %d" needs 3 + 1 + 4 = 8, for "50%%: %d".
    _text.reserve(tag.size() + static_cast<std::size_t>(std::ranges::count(tag, '%')) + rest.size());
    // Each percent sign doubled, the text between them taken whole: traces come here with every call.
    for (std::size_t start = 0; start < tag.size();)
    {
        const std::size_t percent = tag.find('%', start);
        // The piece includes its percent sign, and the second one is added after it.
        const std::size_t end = percent == std::string_view::npos ? tag.size() : percent + 1;
        _text.append(tag.substr(start, end - start));
        if (percent != std::string_view::npos)
            _text += '%';
        start = end;
    }
    // Added unchanged, so its conversions stay live.
    _text += rest;
}

void SetLogSink(LogSink sink)
{
    g_sink = SinkRecord{sink};
}

void ReportFailedAssertion(const char* expression, const char* message, const char* path, int line) noexcept
{
    // A null message must not reach "%s", so it gets a format of its own.
    if (message)
        q3l_log("QUILL/CORE,ERROR:ASSERT FAILED! %s (%s) %s %d", expression, message, path, line);
    else
        q3l_log("QUILL/CORE,ERROR:ASSERT FAILED! %s %s %d", expression, path, line);

    // Breaks only after the line has gone to the sink.
    if (OsIsDebuggerPresent())
        OsDebugBreak();
}

} // namespace Quill
