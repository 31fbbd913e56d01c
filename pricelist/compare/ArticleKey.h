#pragma once

// How an article is recognised from one price list to another: the one rule that the
// comparison with an older list and the price history both pair rows by, so that the two
// never disagree about which rows are the same article.
//
// An article is known by its Artikelnr. (column 1, exact bytes); one whose Artikelnr. is empty
// by its Bezeichnung (column 0) instead. The two kinds of key never meet: an article numbered
// "A-1" is not the unnumbered one named "A-1". When a key appears several times in a list,
// the k-th row of it in one list pairs with the k-th row of it in the other; whoever pairs
// does that counting, this only says which rows share a key.

#include "pricelist/table/GridColumns.h"
#include "pricelist/table/PriceTable.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace pricelist {

struct ArticleKey
{
    std::string_view bytes;
    bool byName; // the Artikelnr. is empty: the Bezeichnung stands in
};

// From the Bezeichnung and the Artikelnr. as a line's values or a row's cells hold them (the
// reader shows both unchanged, so a line read and its row give the same key).
inline ArticleKey keyOf(std::string_view name, std::string_view number)
{
    if (!number.empty())
        return {number, false};
    return {name, true};
}

inline ArticleKey keyOf(const RowTexts &cells)
{
    return keyOf(cells[NameColumn], cells[ArticleNumberColumn]);
}

inline ArticleKey keyOf(const PriceTable &table, int row)
{
    const std::string_view number = table.cell(ArticleNumberColumn, row);
    if (!number.empty())
        return {number, false};
    return {table.cell(NameColumn, row), true};
}

inline bool sameKey(const ArticleKey &a, const ArticleKey &b)
{
    return a.byName == b.byName && a.bytes == b.bytes;
}

namespace articlekey {

inline std::uint64_t load64(const char *bytes)
{
    std::uint64_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

} // namespace articlekey

// A hash of all 64 bits well mixed: the pairing indexes take a slot from some bits and a tag
// from others. Keys that are sameKey hash alike; the kind of key is part of the hash.
inline std::uint64_t hashOf(const ArticleKey &key)
{
    constexpr std::uint64_t Multiplier = 0x9E3779B97F4A7C15ULL;
    std::uint64_t hash = (key.bytes.size() * 2 + (key.byName ? 1 : 0)) * Multiplier;
    const char *bytes = key.bytes.data();
    std::size_t left = key.bytes.size();
    for (; left >= 8; bytes += 8, left -= 8) {
        hash = (hash ^ articlekey::load64(bytes)) * Multiplier;
        hash ^= hash >> 29;
    }
    if (left > 0) {
        std::uint64_t tail = 0;
        std::memcpy(&tail, bytes, left);
        hash = (hash ^ tail) * Multiplier;
    }
    hash ^= hash >> 32;
    hash *= 0xD6E8FEB86659FD93ULL;
    hash ^= hash >> 32;
    return hash;
}

} // namespace pricelist
