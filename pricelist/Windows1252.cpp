#include "pricelist/Windows1252.h"

#include <array>

namespace pricelist {

namespace {

// Bytes 0x80 to 0x9F; the five the code page leaves unassigned keep their own value here.
constexpr std::array<char16_t, 32> HighControlRange = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr char16_t ControlPictures = 0x2400;
constexpr char16_t ReplacementCharacter = 0xFFFD;
constexpr unsigned char SoftHyphen = 0xAD;
constexpr char16_t DeletePicture = 0x2421;

constexpr char16_t computeScreenCharacter(unsigned char byte)
{
    if (byte == '\t')
        return u' ';
    if (byte < 0x20)
        return static_cast<char16_t>(ControlPictures + byte);
    if (byte == 0x7F)
        return DeletePicture;
    if (byte == SoftHyphen)
        return u'-'; // a soft hyphen is drawn only where a line breaks, and a cell never breaks
    if (byte >= 0x80 && byte < 0xA0) {
        const char16_t mapped = HighControlRange[byte - 0x80];
        return mapped < 0xA0 ? ReplacementCharacter : mapped; // unassigned: shown, not dropped
    }
    return byte;
}

constexpr std::array<char16_t, 256> makeScreenTable()
{
    std::array<char16_t, 256> table{};
    for (unsigned value = 0; value < 256; ++value)
        table[value] = computeScreenCharacter(static_cast<unsigned char>(value));
    return table;
}

constexpr std::array<char16_t, 256> ScreenTable = makeScreenTable();

} // namespace

char16_t screenCharacter(unsigned char byte)
{
    return ScreenTable[byte];
}

void decodeForScreen(std::string_view text, char16_t *out)
{
    for (const char byte : text)
        *out++ = ScreenTable[static_cast<unsigned char>(byte)];
}

void decodeForScreen(std::string_view text, std::u16string &out)
{
    out.resize(text.size());
    decodeForScreen(text, out.data());
}

std::u16string decodeForScreen(std::string_view text)
{
    std::u16string out;
    decodeForScreen(text, out);
    return out;
}

} // namespace pricelist
