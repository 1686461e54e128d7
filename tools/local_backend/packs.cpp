// Inflates a pack, walks its records, and renders each fact from its format and its argument record.

#include "local_backend/packs.h"

#include "Errors/ErrorCode.pb.h"
#include "local_backend/router.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace LocalBackend {

namespace {

using Velda::Api::Errors::INVALID_ARGUMENT;

constexpr std::size_t LARGEST_BLOB = std::size_t{4} * 1024 * 1024;

using Record = std::array<uint32_t, 3>;

/// Reads on from an offset, and never past the end.
class Reader
{
public:
    Reader(std::string_view bytes, std::size_t offset) : _rest(bytes) { ReadBytes(offset); }

    bool IsAtEnd() const { return _rest.empty(); }
    std::size_t Left() const { return _rest.size(); }

    std::string_view ReadBytes(std::size_t size)
    {
        if (size > _rest.size())
            throw Refusal(INVALID_ARGUMENT, "A value lies outside its blob.");
        const std::string_view bytes = _rest.substr(0, size);
        _rest.remove_prefix(size);
        return bytes;
    }

    template <class T>
    T Read()
    {
        T value;
        std::memcpy(&value, ReadBytes(sizeof value).data(), sizeof value);
        return value;
    }

    template <class Char>
    std::basic_string<Char> ReadText()
    {
        std::basic_string<Char> text;
        while (const Char character = Read<Char>())
            text += character;
        return text;
    }

private:
    std::string_view _rest;
};

std::string Unpack(const std::string& blob, bool is_compressed)
{
    return is_compressed ? Inflate(blob) : blob;
}

std::vector<Record> ReadRecords(const std::string& bytes)
{
    std::vector<Record> records;
    for (Reader reader(bytes, 0); !reader.IsAtEnd();)
        records.push_back(reader.Read<Record>());
    return records;
}

std::string ToUtf8(char32_t code_point)
{
    constexpr std::array<char32_t, 4> LAST_OF_LENGTH{0x7F, 0x7FF, 0xFFFF, 0x10FFFF};
    constexpr std::array<char32_t, 4> LEAD_OF_LENGTH{0x00, 0xC0, 0xE0, 0xF0};
    constexpr char32_t CONTINUATION = 0x80;
    constexpr char32_t CONTINUATION_RANGE = 0x40;
    constexpr char32_t REPLACEMENT = 0xFFFD;

    if (code_point > LAST_OF_LENGTH.back())
        code_point = REPLACEMENT;

    std::string tail;
    for (const char32_t whole = code_point; whole > LAST_OF_LENGTH[tail.size()]; code_point /= CONTINUATION_RANGE)
        tail.insert(tail.begin(), static_cast<char>(CONTINUATION + code_point % CONTINUATION_RANGE));
    return static_cast<char>(LEAD_OF_LENGTH[tail.size()] + code_point) + tail;
}

std::string ToUtf8(std::u16string_view units)
{
    constexpr char32_t FIRST_PAIRED = 0x10000;
    constexpr char32_t HIGH_SURROGATE = 0xD800;
    constexpr char32_t LOW_SURROGATE = 0xDC00;
    constexpr char32_t SURROGATE_RANGE = 0x400;

    std::string text;
    for (std::size_t index = 0; index < units.size(); ++index)
    {
        const char32_t high = units[index] - HIGH_SURROGATE;
        const char32_t low = (index + 1 < units.size() ? units[index + 1] : u'\0') - LOW_SURROGATE;
        const bool is_pair = high < SURROGATE_RANGE && low < SURROGATE_RANGE;
        text += ToUtf8(is_pair ? FIRST_PAIRED + high * SURROGATE_RANGE + low : units[index]);
        index += is_pair ? 1 : 0;
    }
    return text;
}

template <class Value>
std::string Print(const std::string& format, Value value)
{
    std::string text(static_cast<std::size_t>(std::max(std::snprintf(nullptr, 0, format.c_str(), value), 0)), '\0');
    std::snprintf(text.data(), text.size() + 1, format.c_str(), value);
    return text;
}

/// Does what printf would have done. Only conversions that it has taken apart and put together itself reach printf.
class Renderer
{
public:
    Renderer(std::string_view format, Reader arguments) : _format(format), _arguments(arguments) {}

    std::string Run()
    {
        std::string text;
        while (!_format.empty())
        {
            if (_format.front() == '%')
                text += RenderConversion();
            else
                text += Take(_format.find('%'));
        }
        return text;
    }

    /// Of the arguments, after Run().
    std::size_t ArgumentsLeft() const { return _arguments.Left(); }

private:
    std::string Take(std::size_t size)
    {
        std::string taken(_format.substr(0, size));
        _format.remove_prefix(taken.size());
        return taken;
    }

    std::string TakeAnyOf(std::string_view characters) { return Take(_format.find_first_not_of(characters)); }

    /// A width, or a precision with its point. A '*' records no argument and counts as none, as does an absurd number.
    std::string TakeNumber(std::string_view prefix)
    {
        constexpr std::size_t MAX_DIGITS = 4;

        if (!_format.starts_with(prefix))
            return {};
        const std::string point = Take(prefix.size());
        const std::string digits = TakeAnyOf("0123456789*");
        return digits.size() <= MAX_DIGITS && digits.find('*') == std::string::npos ? point + digits : "";
    }

    std::string TakeLengthModifier()
    {
        for (const std::string_view modifier : {"hh", "ll", "h", "l", "L", "j", "t", "z"})
        {
            if (_format.starts_with(modifier))
                return Take(modifier.size());
        }
        return {};
    }

    std::string RenderConversion()
    {
        const std::string_view start = _format;
        const std::string percent = Take(1);
        if (_format.starts_with('%'))
            return Take(1);

        const std::string flags = TakeAnyOf(" #+-0");
        const std::string width = TakeNumber("");
        const std::string head = percent + flags + width + TakeNumber(".");
        const std::string modifier = TakeLengthModifier();
        const std::string letter = Take(1);

        const auto is_one_of = [&](std::string_view letters) { return letter.find_first_of(letters) == 0; };
        if (is_one_of("diouxX") && modifier != "L")
            return RenderInteger(head, modifier, letter);
        if (is_one_of("aAeEfFgG"))
            return Print(head + letter, _arguments.Read<double>());
        // A text was cut to its precision when it was recorded.
        if (is_one_of("cpsS"))
            return Print((flags.find('-') == std::string::npos ? "%" : "%-") + width + 's',
                         ReadAsText(letter.front(), modifier == "l").c_str());
        return std::string(start.substr(0, start.size() - _format.size()));
    }

    /// A long is recorded with 32 bits on every system.
    std::string RenderInteger(const std::string& head, const std::string& modifier, const std::string& letter)
    {
        if (modifier.empty() || modifier == "l")
            return Print(head + letter, _arguments.Read<int32_t>());
        if (modifier.starts_with('h'))
            return Print(head + modifier + letter, _arguments.Read<int32_t>());
        return Print(head + "ll" + letter, _arguments.Read<long long>());
    }

    std::string ReadAsText(char letter, bool is_wide)
    {
        if (letter == 'p')
            return Print("0x%llx", _arguments.Read<unsigned long long>());
        if (letter == 'c' && is_wide)
            return ToUtf8(_arguments.Read<char32_t>());
        if (letter == 'c')
            return {static_cast<char>(_arguments.Read<uint16_t>())};
        return is_wide || letter == 'S' ? ToUtf8(_arguments.ReadText<char16_t>()) : _arguments.ReadText<char>();
    }

    /// What is left of it.
    std::string_view _format;
    Reader _arguments;
};

} // namespace

std::string Inflate(const std::string& blob)
{
    const auto bytes = std::make_unique_for_overwrite<char[]>(LARGEST_BLOB);
    uLongf size = LARGEST_BLOB;
    if (uncompress(reinterpret_cast<Bytef*>(bytes.get()), &size, reinterpret_cast<const Bytef*>(blob.data()),
                   static_cast<uLong>(blob.size())) != Z_OK)
        throw Refusal(INVALID_ARGUMENT, "A blob is no zlib stream, or too large.");
    return {bytes.get(), size};
}

std::vector<Fact> DecodeFacts(const Velda::Api::Facts::FactsPackHeader& header, const std::string& entries,
                              const std::string& data)
{
    constexpr int READABLE_MAJOR_VERSION = 2;

    if (header.format() != Velda::Api::Facts::FACTS_PACK_FORMAT_PRINTF_RAW ||
        header.version().major() != READABLE_MAJOR_VERSION)
        throw Refusal(INVALID_ARGUMENT, "The pack is in a format that the backend cannot read.");

    const bool is_compressed = header.options().is_compressed();
    const std::string bytes = Unpack(data, is_compressed);
    std::vector<Fact> facts;
    for (const auto& [time, format_offset, arguments_offset] : ReadRecords(Unpack(entries, is_compressed)))
    {
        const std::string format = Reader(bytes, format_offset).ReadText<char>();
        Renderer renderer(format, Reader(bytes, arguments_offset));
        std::string text = renderer.Run();
        facts.push_back({time, format_offset, arguments_offset, format, std::move(text),
                         bytes.size() - arguments_offset - renderer.ArgumentsLeft()});
    }
    return facts;
}

std::vector<Event> DecodeEvents(bool is_compressed, const std::string& entries, const std::string& data)
{
    const std::string bytes = Unpack(data, is_compressed);
    std::vector<Event> events;
    for (const auto& [time, length, offset] : ReadRecords(Unpack(entries, is_compressed)))
    {
        Event& event = events.emplace_back();
        event.time = time;
        if (!event.entry.ParseFromString(std::string(Reader(bytes, offset).ReadBytes(length))))
            throw Refusal(INVALID_ARGUMENT, "An event does not parse.");
    }
    return events;
}

} // namespace LocalBackend
