// Reads header text: lines of "Name: value", each with its line end. Nothing here copies or allocates.

#pragma once

#include <optional>
#include <string_view>

namespace Quill {

/// Takes the first line off `text`, and gives it without its line end.
std::string_view TakeLine(std::string_view& text);

/// What follows the colon and its blanks, if `line` is the header `name` in whatever case.
std::optional<std::string_view> MatchHeader(std::string_view line, std::string_view name);

/// The headers and trailers of a transfer's last response. Redirects and interim responses before it are passed over.
class ResponseHeaders
{
public:
    /// `text` is all that the transfer received, and must outlive this object.
    explicit ResponseHeaders(std::string_view text);

    /// Empty when there is none.
    std::string_view GetStatusLine() const;
    /// The first line of that name, whole; empty when there is none.
    std::string_view FindLine(std::string_view name) const;
    /// The value of that line.
    std::string_view FindValue(std::string_view name) const;
    /// The value of the last line of that name.
    std::string_view FindLastValue(std::string_view name) const;

private:
    std::string_view _text;
};

} // namespace Quill
