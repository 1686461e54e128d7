// Walks a printf format and packs its arguments.

#include "quill_facts/quill_facts_parser.h"

#include "quill_os/quill_log.h"
#include "quill_os/quill_os.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

namespace Quill {

namespace {

// Stands for "no limit". A number read from digits or a '*' is at most INT_MAX, so a real
// precision can't equal it.
constexpr std::size_t NO_PRECISION = std::numeric_limits<std::size_t>::max();

/// The two-letter length modifiers, as one letter.
constexpr char MODIFIER_HH = 'H';
// Neither 'H' nor 'q' passes IsLengthModifier(), so these values come only from a doubled 'h' or
// 'l'. A 'q' in the format itself ends up in Refuse().
constexpr char MODIFIER_LL = 'q';

constexpr bool IsDigit(char character)
{
    return character >= '0' && character <= '9';
}

// '0' counts as a flag, so in "%08d" the zero is skipped here and ReadNumber() sees only the 8.
constexpr bool IsFlag(char character)
{
    return character == ' ' || character == '#' || character == '+' || character == '-' || character == '0';
}

constexpr bool IsLengthModifier(char character)
{
    return character == 'L' || character == 'h' || character == 'j' || character == 'l' || character == 't' ||
           character == 'z';
}

/// Calls `put` with each UTF-16 code unit of a wide text, which is UTF-32 on Linux.
template <class Put>
void ForEachUtf16Unit(std::wstring_view text, Put put)
{
    constexpr char32_t FIRST_PAIRED = 0x10000;
    constexpr char32_t LAST_CODE_POINT = 0x10FFFF;
    constexpr char16_t HIGH_SURROGATE = 0xD800;
    constexpr char16_t LOW_SURROGATE = 0xDC00;
    constexpr char16_t REPLACEMENT = 0xFFFD;
    constexpr char32_t SURROGATE_RANGE = 0x400;

    for (const wchar_t character : text)
    {
        // A negative wchar_t turns into a huge number here and so ends as the replacement
        // character.
        const auto code_point = static_cast<char32_t>(character);
        if (code_point < FIRST_PAIRED)
            put(static_cast<char16_t>(code_point));
        else if (code_point > LAST_CODE_POINT)
            put(REPLACEMENT);
        else
        {
            // U+1F600 less 0x10000 is 0xF600. Divided by 0x400 that gives 0x3D with 0x200 left
            // over, so the pair is D83D DE00.
            put(static_cast<char16_t>(HIGH_SURROGATE + (code_point - FIRST_PAIRED) / SURROGATE_RANGE));
            put(static_cast<char16_t>(LOW_SURROGATE + (code_point - FIRST_PAIRED) % SURROGATE_RANGE));
        }
    }
}

/// Reads no further than the precision, as printf does: such a text need not be terminated. Null is empty.
template <class Char>
std::basic_string_view<Char> ReadText(const Char* text, std::size_t precision)
{
    // A view can't be built from a null pointer, so this test comes before the conversion below.
    if (!text)
        return {};
    if (precision == NO_PRECISION)
        return text;

    std::size_t length = 0;
    // The length is tested before the character is read, so text[precision] is never touched.
    while (length < precision && text[length] != Char())
        ++length;
    return {text, length};
}

// One walk serves both passes: Run() finds each '%', PackConversion() parses it and takes its
// argument, and Reserve() counts the bytes and says whether they are also written. Because
// measuring and writing share this path, both arrive at the same size for the same arguments.
// `_next` and `_arguments` must advance together: a conversion that takes the wrong type or skips
// its argument shifts all later ones.
class Packer
{
public:
    Packer(char* destination, std::size_t capacity, const char* format, va_list arguments)
        : _destination(destination), _capacity(capacity), _next(format)
    {
        // The walk uses up its own copy, so the caller can pass the same list again for the second
        // pass. The destructor ends this copy, which is why a Packer can't be copied.
        va_copy(_arguments, arguments);
    }

    ~Packer() { va_end(_arguments); }
    Packer(const Packer&) = delete;
    Packer& operator=(const Packer&) = delete;

    std::optional<std::size_t> Run()
    {
        // Literal text is jumped over and not stored. At the end of the format `_next` becomes
        // null, and nothing reads it after that.
        while (!_refused && (_next = std::strchr(_next, '%')) != nullptr)
        {
            ++_next;
            if (!Skip('%'))
                PackConversion();
        }
        // The size includes items that did not fit, so a caller can compare it with its capacity.
        return _refused ? std::nullopt : std::optional(_size);
    }

private:
    /// The assertions belong to this pass alone: the other runs inside the store, where nothing may log.
    bool IsMeasuring() const { return _destination == nullptr; }

    bool Skip(char character)
    {
        const bool found = *_next == character;
        _next += found ? 1 : 0;
        return found;
    }

    // After an unknown letter, the first attempt to take an argument refuses the whole record and
    // leaves the list untouched. So "%d %y" still gives a size, while "%y %d" gives nothing.
    template <class T>
    T TakeArgument()
    {
        _refused = _after_unknown_letter;
        return _refused ? T() : va_arg(_arguments, T);
    }

    /// Where an item of this size goes; null when it is only counted.
    char* Reserve(std::size_t size)
    {
        // The comparison is strict: with a capacity of 8, an 8-byte item at offset 0 is not
        // written, but a 4-byte one is. `_size` grows either way, so once one item fails to fit,
        // no later one is written, and the destination holds a run of whole items from the start.
        char* place = _destination && _size + size < _capacity ? _destination + _size : nullptr;
        _size += size;
        return place;
    }

    template <class Packed, class Passed>
    void PackValue()
    {
        // The argument is read in the type that it has after promotion, such as int for a char,
        // and only then converted to its packed size. The copy is bytewise because items follow
        // each other without alignment.
        const auto value = static_cast<Packed>(TakeArgument<Passed>());
        if (char* place = Reserve(sizeof value))
            std::memcpy(place, &value, sizeof value);
    }

    /// A width or a precision. A negative argument of '*' counts as none.
    std::size_t ReadNumber()
    {
        constexpr std::size_t LARGEST = INT_MAX;

        std::size_t number = 0;
        for (; IsDigit(*_next) || *_next == '*'; ++_next)
        {
            if (*_next != '*')
            {
                // Capped at each digit, so a long run of digits can't overflow: 99999999999
                // becomes 2147483647. The inner cap also covers digits that follow a negative '*',
                // where `number` is NO_PRECISION.
                number = std::min(std::min(number, LARGEST) * 10 + static_cast<std::size_t>(*_next - '0'), LARGEST);
                continue;
            }
            if (IsMeasuring())
                Q3L_ASSERT(0);
            const int given = TakeArgument<int>();
            number = given < 0 ? NO_PRECISION : static_cast<std::size_t>(given);
        }
        // Without digits this is 0, so "%.s" packs an empty text, as in printf.
        return number;
    }

    char ReadLengthModifier()
    {
        if (!IsLengthModifier(*_next))
            return '\0';

        const char modifier = *_next++;
        if (modifier == 'h' && Skip('h'))
            return MODIFIER_HH;
        if (modifier == 'l' && Skip('l'))
            return MODIFIER_LL;
        return modifier;
    }

    // Reads the parts in printf's order: flags, width, precision, length modifier, letter. Each
    // step leaves `_next` at the start of the following part.
    void PackConversion()
    {
        while (IsFlag(*_next))
            ++_next;
        // The width doesn't affect the record, but its digits must be stepped over and the
        // argument of a '*' consumed.
        ReadNumber();
        const std::size_t precision = Skip('.') ? ReadNumber() : NO_PRECISION;
        const char modifier = ReadLengthModifier();
        // The format ended inside a conversion, as in "100%". `_next` stays on the terminator, so
        // the search in Run() finds nothing more and stops.
        if (*_next == '\0')
            return;

        const char letter = *_next++;
        if (IsFloatingConversion(letter))
            return modifier == 'L' ? PackValue<double, OsInterfaceLongDouble>() : PackValue<double, double>();
        switch (letter)
        {
        case 'd':
        case 'i':
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            return PackInteger(modifier);
        case 'c':
            return PackCharacter(modifier);
        case 'p':
            return PackPointer(modifier);
        case 's':
            // Only 'l' makes the text wide; any other modifier before 's' is ignored.
            return modifier == 'l' ? PackWideText(precision) : PackText(precision);
        case 'S':
            return PackWideText(precision);
        default:
            return Refuse(letter);
        }
    }

    void PackInteger(char modifier)
    {
        switch (modifier)
        {
        case 'l':
            // Takes a whole long but keeps its low 32 bits: where long has 64 bits, 4294967297 is
            // packed as 1.
            return PackValue<uint32_t, long>();
        case MODIFIER_LL:
            return PackValue<uint64_t, long long>();
        // intmax_t and ptrdiff_t are one type on some systems only. NOLINTNEXTLINE(bugprone-branch-clone)
        case 'j':
            return PackValue<uint64_t, intmax_t>();
        case 't':
            return PackValue<uint64_t, std::ptrdiff_t>();
        case 'z':
            return PackValue<uint64_t, std::size_t>();
        case 'L':
            if (IsMeasuring())
                Q3L_ASSERT(0);
            TakeArgument<long long>();
            return;
        default:
            // Covers no modifier, 'h' and 'hh'. The int is kept whole, so "%hhd" with 300 stores
            // 300.
            return PackValue<uint32_t, int>();
        }
    }

    // Only reports: the caller packs the item regardless. The parameter's name is part of the
    // logged assertion text, so renaming it changes the line.
    void ExpectNoModifier(char lengthModifierFlags) const
    {
        if (IsMeasuring())
            Q3L_ASSERT(lengthModifierFlags == '\0');
    }

    void PackCharacter(char modifier)
    {
        if (modifier == 'l')
            return PackValue<uint32_t, int>();

        ExpectNoModifier(modifier);
        // Two bytes for a narrow character: that is what the backend reads.
        PackValue<uint16_t, int>();
    }

    void PackPointer(char modifier)
    {
        // The record gives a pointer 8 bytes, so a build with another pointer size must fail here.
        static_assert(sizeof(void*) == sizeof(uint64_t));
        ExpectNoModifier(modifier);
        PackValue<const void*, const void*>();
    }

    /// Room for a text of `len` units and its terminator.
    char* ReserveText(std::size_t len, std::size_t unit_size)
    {
        if (IsMeasuring())
            Q3L_ASSERT(len <= INT_MAX);
        return Reserve((len + 1) * unit_size);
    }

    void PackText(std::size_t precision)
    {
        const std::string_view text = ReadText(TakeArgument<const char*>(), precision);
        // copy() returns the number of characters copied, which is the terminator's index. "abc"
        // takes 4 bytes.
        if (char* place = ReserveText(text.size(), sizeof(char)))
            place[text.copy(place, text.size())] = '\0';
    }

    // Runs the conversion twice, first to count and then to write, because a character may yield
    // one unit or two. On Linux, a letter followed by U+1F600 makes 3 units, or 8 bytes with the
    // terminator.
    void PackWideText(std::size_t precision)
    {
        const std::wstring_view text = ReadText(TakeArgument<const wchar_t*>(), precision);
        std::size_t units = 0;
        ForEachUtf16Unit(text, [&](char16_t) { ++units; });

        char* place = ReserveText(units, sizeof(char16_t));
        if (!place)
            return;
        const auto put = [&](char16_t unit) {
            std::memcpy(place, &unit, sizeof unit);
            place += sizeof unit;
        };
        ForEachUtf16Unit(text, put);
        put(u'\0');
    }

    // "%n" uses up its pointer and writes nothing through it. A '%' reached after flags or a
    // width, as in "%5%", takes no argument, so the walk goes on.
    void Refuse(char letter)
    {
        if (IsMeasuring())
            Q3L_ASSERT(false);

        if (letter == 'n')
            TakeArgument<void*>();
        else if (letter != '%')
            _after_unknown_letter = true;
    }

    char* _destination;
    std::size_t _capacity;
    // Points into the caller's format, which must outlive the walk.
    const char* _next;
    va_list _arguments;
    std::size_t _size = 0;
    /// The caller may or may not have passed an argument for that letter.
    bool _after_unknown_letter = false;
    bool _refused = false;
};

} // namespace

std::optional<std::size_t> PackFactArguments(char* destination, std::size_t capacity, const char* format,
                                             va_list arguments)
{
    return Packer(destination, capacity, format, arguments).Run();
}

} // namespace Quill
