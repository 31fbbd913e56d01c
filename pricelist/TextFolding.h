#pragma once

// Folding and encoding of text for finding it. Besides encodeWindows1252 and
// foldForMatching(byte) this offers the fold as a table (MatchingFold) and for whole texts.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace pricelist {

// Typed text in Windows-1252; nullopt when a character has no byte there (then nothing matches).
// The inverse of the screen's decoding for every character the code page holds; the five bytes
// it leaves unassigned are taken back from their C1 code points, as Windows does.
std::optional<std::string> encodeWindows1252(std::u16string_view text);

// Typed text to look for, in Windows-1252: encodeWindows1252, except that the capital sharp s
// (U+1E9E), which the code page lacks, is taken as the small ß it is a capital of, as letter
// case does not count in finding. The text is expected composed (Unicode NFC): a letter and a
// combining accent typed apart are one character in the code page.
std::optional<std::string> encodeForFinding(std::u16string_view text);

// One byte folded for matching: case and accents ignored ("Ü"->"u", "é"->"e"), ß stays ß.
// Letters without a plain base letter (æ, ø, ð, þ, œ) only lose their case. Bytes the screen
// shows as something else match as they look: a tab as a space, a soft hyphen as a hyphen.
unsigned char foldForMatching(unsigned char byte);

namespace detail {

constexpr unsigned char computeMatchingFold(unsigned char byte)
{
    if (byte >= 'A' && byte <= 'Z')
        return static_cast<unsigned char>(byte + ('a' - 'A'));
    if (byte == '\t')
        return ' ';
    if (byte == 0xAD)
        return '-';
    switch (byte) {
    case 0x8A: case 0x9A: return 's'; // Š š
    case 0x8E: case 0x9E: return 'z'; // Ž ž
    case 0x8C: return 0x9C;           // Œ -> œ
    case 0x9F: case 0xDD: case 0xFD: case 0xFF: return 'y'; // Ÿ Ý ý ÿ
    case 0xC7: case 0xE7: return 'c'; // Ç ç
    case 0xD1: case 0xF1: return 'n'; // Ñ ñ
    case 0xDF: return 0xDF;           // ß is a letter of its own
    case 0xD7: case 0xF7: return byte; // × ÷ are signs, not letters
    default: break;
    }
    if (byte >= 0xC0 && byte <= 0xFE) {
        const unsigned char lower = byte < 0xE0 ? static_cast<unsigned char>(byte + 0x20) : byte;
        if (lower <= 0xE5)
            return 'a';
        if (lower >= 0xE8 && lower <= 0xEB)
            return 'e';
        if (lower >= 0xEC && lower <= 0xEF)
            return 'i';
        if (lower >= 0xF2 && lower <= 0xF6)
            return 'o';
        if (lower >= 0xF9 && lower <= 0xFC)
            return 'u';
        return lower; // æ ð ø þ
    }
    return byte;
}

constexpr std::array<unsigned char, 256> makeMatchingFoldTable()
{
    std::array<unsigned char, 256> table{};
    for (unsigned value = 0; value < 256; ++value)
        table[value] = computeMatchingFold(static_cast<unsigned char>(value));
    return table;
}

} // namespace detail

// foldForMatching for every byte, for loops that fold a lot of text.
inline constexpr std::array<unsigned char, 256> MatchingFold = detail::makeMatchingFoldTable();

// The bytes as foldForMatching sees them.
std::string foldForMatching(std::string_view text);

} // namespace pricelist
