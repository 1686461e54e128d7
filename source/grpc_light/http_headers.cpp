// Matches whole header lines.

#include "grpc_light/http_headers.h"

#include <algorithm>

namespace Quill {

namespace {

/// Not the C library's, which follows the game's locale.
char ToLower(char character)
{
    return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
}

std::string_view SkipBlanks(std::string_view text)
{
    // For text that is empty or all blanks the search gives npos, which min turns into the size,
    // so substr returns an empty view instead of throwing.
    return text.substr(std::min(text.find_first_not_of(" \t"), text.size()));
}

} // namespace

std::string_view TakeLine(std::string_view& text)
{
    std::string_view line = text.substr(0, text.find('\n'));
    // The extra 1 steps over the '\n', and min covers a last line that has none. This comes before
    // the '\r' is cut, as the size must still count it: "a: b\r\nc" loses 6 characters and leaves
    // "c".
    text.remove_prefix(std::min(line.size() + 1, text.size()));
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return line;
}

std::optional<std::string_view> MatchHeader(std::string_view line, std::string_view name)
{
    if (!std::ranges::equal(line.substr(0, name.size()), name, {}, ToLower, ToLower))
        return std::nullopt;

    // The match above proves that the line is at least as long as the name, so this substr cannot
    // throw. For the name "Content", the line "Content-Type: x" leaves "-Type: x", which the colon
    // test refuses.
    const std::string_view rest = SkipBlanks(line.substr(name.size()));
    if (!rest.starts_with(':'))
        return std::nullopt;
    return SkipBlanks(rest.substr(1));
}

ResponseHeaders::ResponseHeaders(std::string_view text) : _text(text)
{
    // No header's name holds a slash, so this can only be the start of a later response.
    if (const std::size_t end_of_earlier = text.rfind("\nHTTP/"); end_of_earlier != std::string_view::npos)
        _text.remove_prefix(end_of_earlier + 1);
}

std::string_view ResponseHeaders::GetStatusLine() const
{
    // TakeLine advances what it is given, so it gets a copy of the view.
    std::string_view text = _text;
    const std::string_view line = TakeLine(text);
    return line.find(':') == std::string_view::npos ? line : std::string_view();
}

std::string_view ResponseHeaders::FindLine(std::string_view name) const
{
    for (std::string_view text = _text; !text.empty();)
    {
        // A blank line does not end the search, so trailers after it are found too.
        if (const std::string_view line = TakeLine(text); MatchHeader(line, name))
            return line;
    }
    return {};
}

std::string_view ResponseHeaders::FindValue(std::string_view name) const
{
    // A missing header and one with an empty value both give an empty view.
    return MatchHeader(FindLine(name), name).value_or("");
}

std::string_view ResponseHeaders::FindLastValue(std::string_view name) const
{
    std::string_view value;
    // A line that does not match keeps the value found so far, so a trailer overrides a header of
    // the same name.
    for (std::string_view text = _text; !text.empty();)
        value = MatchHeader(TakeLine(text), name).value_or(value);
    return value;
}

} // namespace Quill
