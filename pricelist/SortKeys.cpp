/*
 * Turns cell texts and price amounts into values whose plain unsigned order is the sort order. One
 * generator walks a text and hands its key byte by byte to a sink; building a whole key, skipping
 * into one and cutting a fixed-size piece differ in the sink they pass. A position carried between
 * calls lets the next piece resume inside a digit run or a two-letter expansion.
 */
#include "pricelist/SortKeys.h"

#include "pricelist/TextFolding.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>

namespace pricelist {

namespace {

constexpr unsigned char DigitRunMark = '0'; // where a digit would sort among the other bytes
// The length has to fit one key byte, so longer runs all store 254.
constexpr std::size_t MaxRunLength = 254;

struct Expansion
{
    unsigned char length = 1;
    std::array<unsigned char, 2> bytes{};
};

constexpr std::array<Expansion, 256> makeExpansions()
{
    std::array<Expansion, 256> table{};
    for (unsigned value = 0; value < 256; ++value) {
        unsigned char folded = MatchingFold[value];
        // Bytes 0 and 1 therefore share a key byte.
        if (folded == 0)
            folded = 1; // zero ends a key
        table[value] = Expansion{1, {folded, 0}};
    }
    const auto two = [&table](unsigned char byte, char first, char second) {
        table[byte] = Expansion{2, {static_cast<unsigned char>(first), static_cast<unsigned char>(second)}};
    };
    // These overwrite entries the loop has filled, so they must come after it: the fold keeps ß,
    // æ, œ, þ, ø and ð as letters of their own, while sorting spells them with base letters.
    two(0xDF, 's', 's');                  // ß
    two(0xC6, 'a', 'e'), two(0xE6, 'a', 'e'); // Æ æ
    two(0x8C, 'o', 'e'), two(0x9C, 'o', 'e'); // Œ œ
    two(0xDE, 't', 'h'), two(0xFE, 't', 'h'); // Þ þ
    table[0xD8] = table[0xF8] = Expansion{1, {'o', 0}}; // Ø ø
    table[0xD0] = table[0xF0] = Expansion{1, {'d', 0}}; // Ð ð
    return table;
}

constexpr std::array<Expansion, 256> Expansions = makeExpansions();

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Feeds the key of `text` from `from` on byte by byte to `sink`, which returns false when it
// takes no more; returns where the key was left off.
template<typename Sink>
SortKeyPosition generateKey(std::string_view text, SortKeyPosition from, Sink &&sink)
{
    const std::size_t size = text.size();
    std::size_t given = from.given; // of the first element only
    for (std::size_t i = from.input; i < size; given = 0) {
        const auto stop = [&](std::size_t k) { return SortKeyPosition{static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(k)}; };
        if (isDigit(text[i])) {
            // A run of digits: a mark, the number's length, its digits without leading zeros.
            std::size_t end = i;
            while (end < size && isDigit(text[end]))
                ++end;
            std::size_t significant = i;
            // Stops before the last digit: "007" keeps "7" and "000" keeps one "0", so the length
            // byte is at least 1.
            while (significant + 1 < end && text[significant] == '0')
                ++significant;
            const std::size_t length = end - significant;
            // A resumed run starts at byte `given`. The key of "M10" is m, mark, length 2, '1',
            // '0'; after a piece of four bytes the position is input 1, given 3, and k = 3 reads
            // text[1 + 3 - 2], the last digit.
            for (std::size_t k = given; k < 2 + length; ++k) {
                const unsigned char byte = k == 0 ? DigitRunMark
                    : k == 1                     ? static_cast<unsigned char>(std::min(length, MaxRunLength))
                                                 : static_cast<unsigned char>(text[significant + k - 2]);
                if (!sink(byte))
                    return stop(k);
            }
            i = end;
            continue;
        }
        const Expansion &expansion = Expansions[static_cast<unsigned char>(text[i])];
        for (std::size_t k = given; k < expansion.length; ++k) {
            if (!sink(expansion.bytes[k]))
                return stop(k);
        }
        ++i;
    }
    return SortKeyPosition{static_cast<std::uint32_t>(size), 0};
}

} // namespace

std::string textSortKey(std::string_view text)
{
    std::string key;
    key.reserve(text.size());
    generateKey(text, {}, [&key](unsigned char byte) {
        key.push_back(static_cast<char>(byte));
        return true;
    });
    return key;
}

bool nextTextSortKeyPiece(std::string_view text, SortKeyPosition &position, unsigned char *out, std::size_t count)
{
    std::fill(out, out + count, 0);
    std::size_t written = 0;
    position = generateKey(text, position, [&](unsigned char byte) {
        if (written == count)
            return false;
        out[written++] = byte;
        return true;
    });
    // The sink refuses only when a further byte exists, so a key that ends exactly at `count` has
    // reached the text's end and gives false.
    return position.input < text.size();
}

bool textSortKeyPiece(std::string_view text, std::size_t skip, unsigned char *out, std::size_t count)
{
    std::size_t skipped = 0;
    // Accepts `skip` bytes and refuses the next, which leaves the position on that byte. A key no
    // longer than `skip` yields a piece of zeros.
    SortKeyPosition position = generateKey(text, {}, [&](unsigned char) { return skipped++ < skip; });
    return nextTextSortKeyPiece(text, position, out, count);
}

// Checks the cell's shape while copying it to `number`, then parses the copy: "1.234,50" becomes
// "1234.50". Skipped bytes leave the flags alone, so "1 234" reads as 1234.
std::optional<double> priceAmount(std::string_view cell)
{
    // The amount in the form from_chars reads: "-1234.50".
    char number[64];
    std::size_t length = 0;
    bool digits = false;      // any digit yet
    bool afterComma = false;
    bool lastWasDigit = false;
    bool pendingDot = false;  // a thousands dot that needs a digit after it
    bool fractionDigits = false;
    for (const char c : cell) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == ' ' || byte == 0x80 || byte == 0xA0)
            continue;
        if (length + 2 >= sizeof number)
            return std::nullopt; // far more digits than any price has
        if (isDigit(c)) {
            number[length++] = c;
            digits = true;
            lastWasDigit = true;
            pendingDot = false;
            fractionDigits = fractionDigits || afterComma;
        } else if (c == '-' && length == 0 && !digits) {
            number[length++] = '-';
            lastWasDigit = false;
        } else if (c == '.' && lastWasDigit && !afterComma) {
            pendingDot = true;
            lastWasDigit = false;
        } else if (c == ',' && lastWasDigit && !afterComma) {
            number[length++] = '.';
            afterComma = true;
            lastWasDigit = false;
        } else {
            return std::nullopt;
        }
    }
    // Catches cells that stop too early: "-" has no digit, "12." an open dot, "12," no fraction.
    if (!digits || pendingDot || (afterComma && !fractionDigits))
        return std::nullopt;
    double amount = 0;
    const auto result = std::from_chars(number, number + length, amount);
    if (result.ec != std::errc() || result.ptr != number + length)
        return std::nullopt;
    return amount;
}

std::uint64_t amountSortKey(double amount)
{
    // Adding 0.0 turns -0 into +0.
    const auto bits = std::bit_cast<std::uint64_t>(amount + 0.0);
    constexpr std::uint64_t Sign = std::uint64_t{1} << 63;
    // The bits of negatives grow as the value falls, so inverting them restores the order and
    // clears the top bit; other amounts get that bit set and land above. -2 gives 0x3FFF..., -1
    // gives 0x400F..., 0 gives 0x8000... and 1 gives 0xBFF0....
    return (bits & Sign) != 0 ? ~bits : bits | Sign;
}

} // namespace pricelist
