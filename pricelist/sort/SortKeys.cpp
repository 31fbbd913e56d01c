#include "pricelist/sort/SortKeys.h"

#include "pricelist/TextFolding.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <limits>
#include <utility>

namespace pricelist {

namespace {

constexpr unsigned char DigitRunMark = '0'; // where a digit would sort among the other bytes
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
        if (folded == 0)
            folded = 1; // zero ends a key
        table[value] = Expansion{1, {folded, 0}};
    }
    const auto two = [&table](unsigned char byte, char first, char second) {
        table[byte] = Expansion{2, {static_cast<unsigned char>(first), static_cast<unsigned char>(second)}};
    };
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
            while (significant + 1 < end && text[significant] == '0')
                ++significant;
            const std::size_t length = end - significant;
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
    return position.input < text.size();
}

bool textSortKeyPiece(std::string_view text, std::size_t skip, unsigned char *out, std::size_t count)
{
    std::size_t skipped = 0;
    SortKeyPosition position = generateKey(text, {}, [&](unsigned char) { return skipped++ < skip; });
    return nextTextSortKeyPiece(text, position, out, count);
}

namespace {

// An amount as written is 0.d1d2d3... times ten to the power of `magnitude`, d1 its first digit
// that is not zero.
struct DecimalAmount
{
    bool negative = false;
    long long magnitude = 0;
    std::size_t significantDigits = 0; // d1 up to the last digit that is not zero; 0 for zero
};

// Reads a price cell's amount; digit(c) is called with d1, d2, ... in order (trailing zeros
// included). nullopt if the cell is no amount.
template<typename Digit>
std::optional<DecimalAmount> readDecimal(std::string_view cell, Digit &&digit)
{
    DecimalAmount amount;
    bool sign = false;        // a sign was given
    bool digits = false;      // any digit yet
    bool afterComma = false;
    bool lastWasDigit = false;
    bool pendingDot = false;  // a thousands dot that needs a digit after it
    bool fractionDigits = false;
    bool started = false;     // d1 has come
    long long integerDigits = 0;    // from d1 on
    long long zerosAfterComma = 0;  // before d1
    std::size_t given = 0;
    // A dot groups thousands, as German numbers are written: one to three digits before the
    // first dot, exactly three after each. "0.99" or "12.5" is a decimal point from elsewhere
    // or a typo, and taking its dots as thousands dots would make it another number.
    // Nor does a number with thousands begin with a zero: "0.125" is an eighth, not 125.
    bool grouped = false;         // a thousands dot has come
    std::size_t groupDigits = 0;  // digits since the start or the last thousands dot
    bool leadingZero = false;     // the first digit was a zero
    const auto groupEnds = [&] { return grouped ? groupDigits == 3 : groupDigits <= 3 && !leadingZero; };
    for (const char c : cell) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == ' ' || byte == 0x80 || byte == 0xA0)
            continue;
        if (isDigit(c)) {
            leadingZero = leadingZero || (!digits && c == '0');
            digits = true;
            lastWasDigit = true;
            pendingDot = false;
            fractionDigits = fractionDigits || afterComma;
            if (!afterComma && ++groupDigits > 3 && grouped)
                return std::nullopt;
            if (!started && c == '0') {
                zerosAfterComma += afterComma ? 1 : 0;
                continue;
            }
            started = true;
            digit(c);
            ++given;
            if (c != '0')
                amount.significantDigits = given;
            integerDigits += afterComma ? 0 : 1;
        } else if ((c == '-' || c == '+') && !sign && !digits) {
            sign = true;
            amount.negative = c == '-';
            lastWasDigit = false;
        } else if (c == '.' && lastWasDigit && !afterComma && groupEnds()) {
            pendingDot = true;
            grouped = true;
            groupDigits = 0;
            lastWasDigit = false;
        } else if (c == ',' && lastWasDigit && !afterComma && (!grouped || groupDigits == 3)) {
            afterComma = true;
            lastWasDigit = false;
        } else {
            return std::nullopt;
        }
    }
    if (!digits || pendingDot || (afterComma && !fractionDigits) || (grouped && !afterComma && groupDigits != 3))
        return std::nullopt;
    if (!started)
        amount.negative = false; // -0 is 0
    else
        amount.magnitude = integerDigits > 0 ? integerDigits : -zerosAfterComma;
    return amount;
}

// Two amounts of at most this many significant digits are told apart by their doubles, in
// the right order.
constexpr std::size_t ExactDigits = 15;
// Digits handed to the conversion: more than a double holds, so that it rounds as the whole
// number would.
constexpr std::size_t KeptDigits = 40;

} // namespace

std::optional<PriceAmountReading> readPriceAmount(std::string_view cell)
{
    // d1 d2 ... and the power of ten, in the form from_chars reads: "123456e-2".
    char number[KeptDigits + 32];
    std::size_t kept = 0;
    const std::optional<DecimalAmount> amount = readDecimal(cell, [&](char c) {
        if (kept < KeptDigits)
            number[kept++] = c;
    });
    if (!amount)
        return std::nullopt;
    if (kept == 0)
        return PriceAmountReading{0.0, true};
    const long long exponent = amount->magnitude - static_cast<long long>(kept);
    number[kept] = 'e';
    const char *end = std::to_chars(number + kept + 1, number + sizeof number, exponent).ptr;
    double value = 0;
    const auto result = std::from_chars(number, end, value, std::chars_format::scientific);
    bool exact = amount->significantDigits <= ExactDigits;
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond what a double holds: as far out as doubles go, and told apart by its digits.
        value = amount->magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        exact = false;
    } else if (result.ec != std::errc()) {
        return std::nullopt;
    }
    return PriceAmountReading{amount->negative ? -value : value, exact};
}

std::optional<double> priceAmount(std::string_view cell)
{
    const std::optional<PriceAmountReading> reading = readPriceAmount(cell);
    if (!reading)
        return std::nullopt;
    return reading->value;
}

int compareAmounts(std::string_view a, std::string_view b)
{
    struct Digits
    {
        explicit Digits(std::string_view cell) : amount(readDecimal(cell, [this](char c) { text.push_back(c); }))
        {
            if (amount)
                text.resize(amount->significantDigits);
        }
        int sign() const { return text.empty() ? 0 : (amount->negative ? -1 : 1); }

        std::string text; // d1 d2 ... up to the last digit that is not zero
        std::optional<DecimalAmount> amount;
    };
    const Digits x(a);
    const Digits y(b);
    if (!x.amount || !y.amount)
        return static_cast<int>(!x.amount) - static_cast<int>(!y.amount);
    if (x.sign() != y.sign())
        return x.sign() < y.sign() ? -1 : 1;
    int order = 0;
    if (x.amount->magnitude != y.amount->magnitude)
        order = x.amount->magnitude < y.amount->magnitude ? -1 : 1;
    else if (const int digits = x.text.compare(y.text); digits != 0)
        order = digits < 0 ? -1 : 1; // where one's digits begin the other's, it is the lesser
    return x.sign() < 0 ? -order : order;
}

std::uint64_t amountSortKey(double amount)
{
    const auto bits = std::bit_cast<std::uint64_t>(amount + 0.0);
    constexpr std::uint64_t Sign = std::uint64_t{1} << 63;
    return (bits & Sign) != 0 ? ~bits : bits | Sign;
}

} // namespace pricelist
