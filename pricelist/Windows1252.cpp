#include "pricelist/Windows1252.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

#if defined(__SSE2__)
// Nearly every byte of a price list shows as itself: printable ASCII, and the letters and signs
// from 0xA0 up but the soft hyphen (umlauts among them). Such bytes are widened sixteen or eight
// at a time, and the few others are then looked up one by one.
int notShownAsItself(__m128i bytes)
{
    // Signed compares: bytes from 0x80 up are negative, 0xA0 being -96.
    const __m128i ascii =
        _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(0x1F)), _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x7F)));
    const __m128i upper =
        _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(-97)), _mm_cmplt_epi8(bytes, _mm_setzero_si128()));
    const __m128i softHyphen = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(SoftHyphen)));
    return ~_mm_movemask_epi8(_mm_or_si128(ascii, _mm_andnot_si128(softHyphen, upper)));
}

void lookUp(const char *in, char16_t *out, unsigned mask)
{
    for (; mask; mask &= mask - 1) {
        const auto at = static_cast<unsigned>(__builtin_ctz(mask));
        out[at] = ScreenTable[static_cast<unsigned char>(in[at])];
    }
}

void widen16(const char *in, char16_t *out)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(bytes, _mm_setzero_si128()));
    lookUp(in, out, static_cast<unsigned>(notShownAsItself(bytes)) & 0xFFFFu);
}

void widen4(const char *in, char16_t *out)
{
    std::int32_t four;
    std::memcpy(&four, in, 4);
    const __m128i bytes = _mm_cvtsi32_si128(four);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
    lookUp(in, out, static_cast<unsigned>(notShownAsItself(bytes)) & 0xFu);
}

void widen8(const char *in, char16_t *out)
{
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(in));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
    lookUp(in, out, static_cast<unsigned>(notShownAsItself(bytes)) & 0xFFu);
}
#endif

void decodeByTable(const char *in, std::size_t count, char16_t *out)
{
    for (std::size_t i = 0; i < count; ++i)
        out[i] = ScreenTable[static_cast<unsigned char>(in[i])];
}

} // namespace

void decodeForScreen(std::string_view text, char16_t *out)
{
    const char *const in = text.data();
    const std::size_t size = text.size();
#if defined(__SSE2__)
    // The last piece is taken as the 16 or 8 bytes that end the text, overlapping the piece
    // before: those characters are simply written twice, the same both times.
    if (size >= 16) {
        for (std::size_t at = 0; at < size; at += 16)
            widen16(in + std::min(at, size - 16), out + std::min(at, size - 16));
        return;
    }
    if (size >= 8) {
        widen8(in, out);
        widen8(in + size - 8, out + size - 8);
        return;
    }
    if (size >= 4) {
        widen4(in, out);
        widen4(in + size - 4, out + size - 4);
        return;
    }
#endif
    decodeByTable(in, size, out);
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

namespace {

constexpr std::array<ScreenUtf8, 256> makeScreenUtf8()
{
    std::array<ScreenUtf8, 256> table{};
    for (unsigned value = 0; value < 256; ++value) {
        const char16_t character = ScreenTable[value];
        ScreenUtf8 &entry = table[value];
        if (character < 0x80) {
            entry.length = 1;
            entry.bytes[0] = static_cast<char>(character);
        } else if (character < 0x800) {
            entry.length = 2;
            entry.bytes[0] = static_cast<char>(0xC0 | (character >> 6));
            entry.bytes[1] = static_cast<char>(0x80 | (character & 0x3F));
        } else {
            entry.length = 3;
            entry.bytes[0] = static_cast<char>(0xE0 | (character >> 12));
            entry.bytes[1] = static_cast<char>(0x80 | ((character >> 6) & 0x3F));
            entry.bytes[2] = static_cast<char>(0x80 | (character & 0x3F));
        }
    }
    return table;
}

constexpr std::array<ScreenUtf8, 256> ScreenUtf8Table = makeScreenUtf8();

} // namespace

const ScreenUtf8 &screenUtf8(unsigned char byte)
{
    return ScreenUtf8Table[byte];
}

void appendScreenUtf8(std::string_view text, std::string &out)
{
    for (const char byte : text) {
        const ScreenUtf8 &utf8 = ScreenUtf8Table[static_cast<unsigned char>(byte)];
        if (utf8.length == 1)
            out.push_back(utf8.bytes[0]);
        else
            out.append(utf8.bytes, utf8.length);
    }
}

} // namespace pricelist
