// Reads packs as the backend does.

#include "support/packs.h"

#include <random>

namespace Quill::Testing {

std::vector<Fact> Decode(const FactsPack& pack)
{
    return LocalBackend::DecodeFacts(pack.header, pack.entries, pack.data);
}

std::vector<Event> Decode(const TelemetryPack& pack)
{
    return LocalBackend::DecodeEvents(pack.is_compressed, pack.entries, pack.data);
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
