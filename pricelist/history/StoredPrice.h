#pragma once

// One price of an older list as the price history keeps it: in eight bytes, so that a dozen
// lists of a million articles each fit in 200 MB beside the shown list, while the price still
// reads exactly as the list writes it.
//
// The encoding of the 64 bits, highest first:
//
//   0 ...                    absent: the list does not hold the article (all bits 0, so that
//                            zeroed memory means "not in this list")
//   0 1 0... index           a text of the list's TextPool: bits 31-0 are its index. Every
//                            price that is no amount ("auf Anfrage", an empty cell) and every
//                            amount not written in the form below ("0.99", "5,", "€ 5")
//   1 m p d scale units      an amount written in the form below:
//                              m      bit 62  a minus sign is written
//                              p      bit 61  a plus sign is written
//                              d      bit 60  the whole part is grouped by thousands dots
//                              scale  bits 59-55  decimal places written (0 to 31)
//                              units  bits 54-0   the digits as a whole number (below 2^55)
//
// The form of an encoded amount: an optional sign; the whole part, which is "0" when the
// amount is below 1 and otherwise has no leading zero, and which with d is grouped "1.234.567"
// (without d no dot at all); then, when scale is not 0, a comma and exactly `scale` digits.
// So "0,125" is units 125 and scale 3, "1.234,50" units 123450, scale 2 and d, "-0" units 0
// and m, "+7" units 7 and p: the form is the text, byte for byte. Such a text is always an
// amount as priceAmount reads it. A supplier's list writes nearly every price in this form
// (or leaves it empty), so the pool holds a handful of texts.
//
// Texts are Windows-1252 bytes without the " € " the grid adds to a price.

#include "pricelist/compare/PriceComparison.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pricelist {

class StoredPrice
{
public:
    // Absent: the list does not hold the article.
    constexpr StoredPrice() = default;

    // The amount a text writes, if the text has the form above; nothing otherwise.
    static std::optional<StoredPrice> amount(std::string_view text);
    // Text `index` of the list's pool.
    static constexpr StoredPrice pooled(std::uint32_t index) { return StoredPrice(PooledTag | index); }

    constexpr bool held() const { return m_bits != 0; }
    constexpr bool isEncodedAmount() const { return (m_bits & AmountTag) != 0; }
    constexpr bool isPooled() const { return (m_bits >> 62) == 1; }
    constexpr std::uint32_t poolIndex() const { return static_cast<std::uint32_t>(m_bits); }

    // For an encoded amount: its value exactly, and its text as the list writes it.
    ScaledAmount exact() const;
    void appendText(std::string &out) const;
    // Near enough for a chart.
    double value() const;

    constexpr std::uint64_t bits() const { return m_bits; }
    friend constexpr bool operator==(StoredPrice, StoredPrice) = default;

    static constexpr int MaxScale = 31;
    static constexpr std::uint64_t UnitsLimit = std::uint64_t{1} << 55;

private:
    constexpr explicit StoredPrice(std::uint64_t bits) : m_bits(bits) { }

    static constexpr std::uint64_t AmountTag = std::uint64_t{1} << 63;
    static constexpr std::uint64_t PooledTag = std::uint64_t{1} << 62;
    static constexpr std::uint64_t MinusBit = std::uint64_t{1} << 62;
    static constexpr std::uint64_t PlusBit = std::uint64_t{1} << 61;
    static constexpr std::uint64_t DotsBit = std::uint64_t{1} << 60;
    static constexpr int ScaleShift = 55;

    std::uint64_t m_bits = 0;
};
static_assert(sizeof(StoredPrice) == 8);

// The prices of one list that are not encoded amounts, each distinct text once. Texts are
// added while the list is read, on its reading thread; afterwards the pool is only read.
class TextPool
{
public:
    // The price `text` stands for: an encoded amount where it can be, else its pooled text.
    StoredPrice store(std::string_view text);

    std::string_view text(std::uint32_t index) const { return m_texts[index]; }
    // Whether the pooled text is an amount as priceAmount reads it ("0.99" is not, "€ 5" is).
    bool isAmount(std::uint32_t index) const { return m_isAmount[index] != 0; }
    std::size_t size() const { return m_texts.size(); }
    // Drops what only adding needed; the texts stay.
    void finish();

private:
    std::vector<std::string> m_texts;
    std::vector<char> m_isAmount;
    std::unordered_map<std::string, std::uint32_t> m_indexOf;
    std::uint32_t m_emptyIndex = UINT32_MAX; // the empty cell, the most frequent pooled text
};

} // namespace pricelist
