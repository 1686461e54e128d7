// Reads packs as the backend does.

#include "support/packs.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <random>
#include <stdexcept>

namespace Quill::Testing {

namespace {

constexpr std::size_t LARGEST_BLOB = 4 * 1024 * 1024;

using Record = std::array<uint32_t, 3>;

template <class T>
T Read(const std::string& bytes, std::size_t& offset)
{
    if (offset + sizeof(T) > bytes.size())
        throw std::runtime_error("a value lies outside its blob");
    T value;
    std::memcpy(&value, &bytes[offset], sizeof value);
    offset += sizeof value;
    return value;
}

std::string ReadText(const std::string& bytes, std::size_t& offset)
{
    std::string text;
    while (const char character = Read<char>(bytes, offset))
        text += character;
    return text;
}

std::vector<Record> ReadRecords(const std::string& blob)
{
    const std::string bytes = Inflate(blob);
    std::vector<Record> records;
    for (std::size_t offset = 0; offset < bytes.size();)
        records.push_back(Read<Record>(bytes, offset));
    return records;
}

std::string Render(std::string_view format, const std::string& data, std::size_t offset)
{
    const auto consume = [&](std::string_view prefix) {
        const bool found = format.starts_with(prefix);
        format.remove_prefix(found ? prefix.size() : 0);
        return found;
    };

    std::string text;
    while (!format.empty())
    {
        if (consume("%%"))
            text += '%';
        else if (consume("%d"))
            text += std::to_string(Read<int32_t>(data, offset));
        else if (consume("%lld"))
            text += std::to_string(Read<int64_t>(data, offset));
        else if (consume("%s"))
            text += ReadText(data, offset);
        else
        {
            text += format.front();
            format.remove_prefix(1);
        }
    }
    return text;
}

} // namespace

std::string Inflate(const std::string& blob)
{
    std::string bytes(LARGEST_BLOB, '\0');
    auto size = static_cast<uLongf>(bytes.size());
    if (uncompress(reinterpret_cast<Bytef*>(bytes.data()), &size, reinterpret_cast<const Bytef*>(blob.data()),
                   static_cast<uLong>(blob.size())) != Z_OK)
        throw std::runtime_error("a blob is no zlib stream");
    return bytes.substr(0, size);
}

std::vector<Fact> Decode(const FactsPack& pack)
{
    const std::string data = Inflate(pack.data);
    std::vector<Fact> facts;
    for (const auto& [time, format_offset, arguments_offset] : ReadRecords(pack.entries))
    {
        std::size_t offset = format_offset;
        const std::string format = ReadText(data, offset);
        facts.push_back({time, format_offset, arguments_offset, format, Render(format, data, arguments_offset)});
    }
    return facts;
}

std::vector<Event> Decode(const TelemetryPack& pack)
{
    const std::string data = Inflate(pack.data);
    std::vector<Event> events;
    for (const auto& [time, length, offset] : ReadRecords(pack.entries))
    {
        Event& event = events.emplace_back();
        event.time = time;
        if (std::size_t{offset} + length > data.size() || !event.entry.ParseFromString(data.substr(offset, length)))
            throw std::runtime_error("an event does not parse");
    }
    return events;
}

std::vector<std::string> TextsOf(const FactsPack& pack, std::string_view prefix)
{
    std::vector<std::string> texts;
    for (const Fact& fact : Decode(pack))
    {
        if (fact.text.starts_with(prefix))
            texts.push_back(fact.text);
    }
    return texts;
}

std::string Noise(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string text(size, '\0');
    for (char& character : text)
        character = static_cast<char>(' ' + random() % ('~' - ' '));
    return text;
}

} // namespace Quill::Testing
