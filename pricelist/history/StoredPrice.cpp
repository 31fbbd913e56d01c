/*
 * Packs the text of a price into eight bytes and writes it back exactly as the list had it.
 * TextPool::store() tries StoredPrice::amount() first, which puts sign, grouping, scale and digits
 * into one word; a text it refuses becomes an index into the pool. exact(), value() and
 * appendText() unpack such a word, and its bits mean this only for an encoded amount, so a caller
 * must rule out pooled and absent prices before.
 */
#include "pricelist/history/StoredPrice.h"

#include "pricelist/sort/SortKeys.h"

#include <array>

namespace pricelist {

namespace {

// The decimal digits of `units`, at least one.
std::size_t writeDigits(std::uint64_t units, std::array<char, 20> &digits)
{
    // Filled from the back, so the digits end up in the last `count` places, where appendText()
    // starts reading. Twenty places hold any 64-bit number.
    std::size_t count = 0;
    do {
        digits[digits.size() - ++count] = static_cast<char>('0' + units % 10);
        units /= 10;
    } while (units != 0);
    return count;
}

constexpr std::array<double, StoredPrice::MaxScale + 1> PowersOfTen = [] {
    std::array<double, StoredPrice::MaxScale + 1> powers{};
    double power = 1;
    for (double &p : powers) {
        p = power;
        power *= 10;
    }
    return powers;
}();

} // namespace

std::optional<StoredPrice> StoredPrice::amount(std::string_view text)
{
    // One pass that takes exactly the texts appendText writes: it is run on every price of
    // every older list, as often as a line is split.
    const char *at = text.data();
    const char *const end = at + text.size();
    std::uint64_t bits = AmountTag;
    if (at != end && (*at == '-' || *at == '+'))
        bits |= *at++ == '-' ? MinusBit : PlusBit;
    std::uint64_t units = 0;
    bool tooLarge = false;
    // The digits from `at` on, at most up to `limit`, into `units`; how many there were.
    const auto digitsUpTo = [&](const char *limit) {
        const char *const first = at;
        for (; at != limit && *at >= '0' && *at <= '9'; ++at) {
            units = units * 10 + static_cast<std::uint64_t>(*at - '0');
            // Checked after each digit: units was below 2^55 before the step, so ten times it plus
            // 9 cannot overflow.
            if (units >= UnitsLimit) {
                tooLarge = true;
                break;
            }
        }
        return at - first;
    };
    // The whole part: "0", or digits without a leading zero, in one run or grouped by dots.
    if (at == end || *at < '0' || *at > '9')
        return std::nullopt;
    if (*at == '0') {
        ++at;
    } else if (digitsUpTo(end) <= 3 && at != end && *at == '.') {
        // Only a first run of one to three digits gets here. For "1234.5" the dot stays unread,
        // and the test for the end of the text refuses it.
        bits |= DotsBit;
        while (at != end && *at == '.') {
            ++at;
            if (end - at < 3 || digitsUpTo(at + 3) != 3)
                return std::nullopt;
        }
    }
    if (tooLarge || (at != end && *at >= '0' && *at <= '9'))
        return std::nullopt; // past the units' bits, a leading zero, or a group of four after a dot
    std::ptrdiff_t scale = 0;
    if (at != end && *at == ',') {
        ++at;
        scale = digitsUpTo(end);
        if (tooLarge || scale == 0 || scale > MaxScale)
            return std::nullopt;
    }
    if (at != end)
        return std::nullopt;
    return StoredPrice(bits | (static_cast<std::uint64_t>(scale) << ScaleShift) | units);
}

ScaledAmount StoredPrice::exact() const
{
    const auto units = static_cast<std::int64_t>(m_bits & (UnitsLimit - 1));
    return {(m_bits & MinusBit) != 0 ? -units : units, static_cast<int>((m_bits >> ScaleShift) & 31)};
}

double StoredPrice::value() const
{
    const ScaledAmount amount = exact();
    return static_cast<double>(amount.units) / PowersOfTen[static_cast<std::size_t>(amount.scale)];
}

void StoredPrice::appendText(std::string &out) const
{
    if ((m_bits & MinusBit) != 0)
        out.push_back('-');
    else if ((m_bits & PlusBit) != 0)
        out.push_back('+');
    std::array<char, 20> digits;
    const std::size_t count = writeDigits(m_bits & (UnitsLimit - 1), digits);
    const char *const first = digits.data() + digits.size() - count;
    const auto scale = static_cast<std::size_t>((m_bits >> ScaleShift) & 31);
    // With no more digits than decimal places the whole part is 0, and the zeros that units cannot
    // hold come back after the comma: "0,05" is units 5 and scale 2, written as "0", ",", one "0"
    // and "5".
    if (count <= scale) {
        out.push_back('0');
    } else {
        const std::size_t whole = count - scale;
        const bool dots = (m_bits & DotsBit) != 0;
        for (std::size_t i = 0; i < whole; ++i) {
            if (dots && i > 0 && (whole - i) % 3 == 0)
                out.push_back('.');
            out.push_back(first[i]);
        }
    }
    if (scale == 0)
        return;
    out.push_back(',');
    if (count < scale)
        out.append(scale - count, '0');
    out.append(first + (count > scale ? count - scale : 0), std::min(count, scale));
}

StoredPrice TextPool::store(std::string_view text)
{
    if (text.empty()) {
        if (m_emptyIndex == UINT32_MAX) {
            m_emptyIndex = static_cast<std::uint32_t>(m_texts.size());
            m_texts.emplace_back();
            m_isAmount.push_back(0);
        }
        return StoredPrice::pooled(m_emptyIndex);
    }
    if (const std::optional<StoredPrice> encoded = StoredPrice::amount(text))
        return *encoded;
    // The new index is the size of m_texts, so each added text must put exactly one entry into
    // m_texts and one into m_isAmount.
    const auto [at, added] = m_indexOf.try_emplace(std::string(text), static_cast<std::uint32_t>(m_texts.size()));
    if (added) {
        m_texts.emplace_back(text);
        m_isAmount.push_back(priceAmount(text).has_value() ? 1 : 0);
    }
    return StoredPrice::pooled(at->second);
}

void TextPool::finish()
{
    // The swap releases the map's memory, which clear() need not do. Without the map, store()
    // would pool known texts a second time, so finish() belongs after the last store().
    std::unordered_map<std::string, std::uint32_t>().swap(m_indexOf);
    m_texts.shrink_to_fit();
    m_isAmount.shrink_to_fit();
}

} // namespace pricelist
