/*
 * Encodes typed UTF-16 text to Windows-1252 and folds bytes through the MatchingFold table, so
 * that typed text and cell bytes can be compared byte for byte. Encoding handles one character at
 * a time and gives up on the whole text at the first that has no byte.
 */
#include "pricelist/TextFolding.h"

#include "pricelist/Windows1252.h"

#include <algorithm>
#include <utility>

namespace pricelist {

namespace {

// The characters of bytes 0x80 to 0x9F that are not C1 code points, sorted for lookup.
constexpr auto makeHighCharacters()
{
    std::array<std::pair<char16_t, unsigned char>, 32> pairs{};
    std::size_t count = 0;
    for (unsigned byte = 0x80; byte < 0xA0; ++byte) {
        char16_t character = screenCharacter(static_cast<unsigned char>(byte));
        if (character == 0xFFFD)
            character = static_cast<char16_t>(byte); // unassigned: its own C1 code point
        pairs[count++] = {character, static_cast<unsigned char>(byte)};
    }
    return pairs;
}

std::optional<unsigned char> windows1252Byte(char16_t character)
{
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF))
        return static_cast<unsigned char>(character);
    // Sorted once, at first use: byte order is not character order, as 0x80 is U+20AC but 0x81 is
    // U+0081.
    static const auto high = [] {
        auto pairs = makeHighCharacters();
        std::sort(pairs.begin(), pairs.end());
        return pairs;
    }();
    // Byte 0 is the lowest second member, so the search lands on the character's own pair if there
    // is one.
    const auto found = std::lower_bound(high.begin(), high.end(), std::pair<char16_t, unsigned char>{character, 0});
    if (found != high.end() && found->first == character)
        return found->second;
    return std::nullopt;
}

} // namespace

std::optional<std::string> encodeWindows1252(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char16_t character : text) {
        const std::optional<unsigned char> byte = windows1252Byte(character);
        if (!byte)
            return std::nullopt;
        out.push_back(static_cast<char>(*byte));
    }
    return out;
}

std::optional<std::string> encodeForFinding(std::u16string_view text)
{
    constexpr char16_t CapitalSharpS = 0x1E9E;
    if (text.find(CapitalSharpS) == std::u16string_view::npos)
        return encodeWindows1252(text);
    // Copies the text only when there is something to replace; the plain encoding would return
    // nullopt for U+1E9E.
    std::u16string small(text);
    std::replace(small.begin(), small.end(), CapitalSharpS, char16_t(0xDF));
    return encodeWindows1252(small);
}

unsigned char foldForMatching(unsigned char byte)
{
    return MatchingFold[byte];
}

std::string foldForMatching(std::string_view text)
{
    std::string out(text.size(), '\0');
    // One byte in, one byte out, so offsets in the folded text hold in the original. The cast
    // keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    for (std::size_t i = 0; i < text.size(); ++i)
        out[i] = static_cast<char>(MatchingFold[static_cast<unsigned char>(text[i])]);
    return out;
}

} // namespace pricelist
