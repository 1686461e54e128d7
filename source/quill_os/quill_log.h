// Log lines and assertions, for every layer and any thread. They go to the sink that the facts stream installs, and
// vanish while there is no stream.
//
// A line reads "TAG[,LEVEL][,ERRORTAG=word]:text", as in "QUILL/CORE,ERROR: authorization init failed!". Formats follow
// printf, less '*' and %n. Text from outside is an argument, or at most the tag of a TaggedFormat.

#pragma once

#include <array>
#include <cstdarg>
#include <cstddef>
#include <memory_resource>
#include <string>
#include <string_view>

namespace Quill {

/// Hands a line to the game's log callback and stores it as a fact. True when the fact was stored.
bool q3l_log(const char* format, ...) noexcept;
/// The same for lines that may well be too large for a fact: those are refused without an assertion.
bool q3l_log_unchecked(const char* format, ...) noexcept;
/// Stores a fact that the log callback does not see.
bool q3l_fact(const char* format, ...) noexcept;
bool q3l_fact_v(const char* format, va_list arguments) noexcept;

/// A format whose tag is not known until run time. Each '%' of the tag is doubled, so the tag may come from anywhere.
/// A format of ordinary length takes no allocation.
class TaggedFormat
{
public:
    TaggedFormat(std::string_view tag, std::string_view rest);

    const char* c_str() const { return _text.c_str(); }

private:
    std::array<std::byte, 512> _storage;
    std::pmr::monotonic_buffer_resource _memory{_storage.data(), _storage.size(), std::pmr::new_delete_resource()};
    std::pmr::string _text{&_memory};
};

enum class LineKind
{
    LOG,
    LOG_UNCHECKED,
    FACT,
};

using LogSink = bool (*)(LineKind kind, const char* format, va_list arguments) noexcept;
void SetLogSink(LogSink sink);

/// Logs the failure and breaks into an attached debugger. `message` may be null.
void ReportFailedAssertion(const char* expression, const char* message, const char* path, int line) noexcept;

inline bool CheckAssertion(bool holds, const char* expression, const char* message, const char* path, int line)
{
    if (!holds) [[unlikely]]
        ReportFailedAssertion(expression, message, path, line);
    return holds;
}

} // namespace Quill

/// Assertions are on in every build and never stop the game. Their value is the condition's, so that the caller can
/// back out. The condition's text is part of the line, and studios search their facts for it: keep its spelling.
#define Q3L_ASSERT(condition)                                                                                          \
    ::Quill::CheckAssertion(static_cast<bool>(condition), #condition, nullptr, __FILE__, __LINE__)
#define Q3L_ASSERT_MESSAGE(condition, message)                                                                         \
    ::Quill::CheckAssertion(static_cast<bool>(condition), #condition, message, __FILE__, __LINE__)
