#pragma once

// The two columns a price history adds to the grid after the list's six, made once, on the
// history's reading thread, with what a window needs to show, sort and find them:
//   "Verlauf" (TrendColumn): the Einkaufspreis over all lists, painted as a small line; its
//       cells hold no text, so find, copy and the CSV file pass it over, and it sorts as "seit";
//   "seit MM.JJJJ" (SinceChangeColumn), the earliest list's date in the caption: the change of
//       the Einkaufspreis since the earliest list that gives it (SinceColumn).
// A history and a comparison take the same two places; the grid shows one of them at a time.

#include "pricelist/compare/PriceComparison.h"
#include "pricelist/history/PriceHistory.h"
#include "pricelist/table/PriceTable.h"
#include "pricelist/table/TextAdvances.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

namespace pricelist {

inline constexpr int TrendColumn = ColumnCount;           // "Verlauf"
inline constexpr int SinceChangeColumn = ColumnCount + 1; // "seit MM.JJJJ"
inline constexpr int HistoryColumnCount = ColumnCount + 2;
inline constexpr std::string_view TrendCaption = "Verlauf";
static_assert(HistoryColumnCount == ComparedColumnCount, "a history and a comparison add the same two places");

struct HistoryColumns
{
    // Gives up once `stop` is requested: then not complete(). `shown` is the table the history
    // was read for; it must not change meanwhile. `advances` measure the "seit" texts.
    HistoryColumns(std::shared_ptr<const PriceHistory> readHistory, const PriceTable &shown,
                   const std::stop_token &stop = {}, const TextAdvances &advances = {});

    bool complete() const { return m_complete; }

    std::shared_ptr<const PriceHistory> history;
    std::optional<SinceColumn> since;
    std::optional<SinceSort> sinceSort;
    // "Verlauf" and "seit" as cells, for the functions that work on tables (matchingRows):
    // "seit" in column SinceField, "Verlauf" in TrendField with its caption only; as many rows
    // as the history.
    PriceTable texts;
    static constexpr int TrendField = 0;
    static constexpr int SinceField = 1;
    // The widest text of "seit", caption included, in the advances given.
    std::int64_t widestSince = 0;

    // A cell of column TrendColumn or SinceChangeColumn; the captions at grid row 0.
    std::string_view addedCell(int column, int gridRow) const;
    // Rise and fall of the Einkaufspreis since the earliest list, for the colour of "seit";
    // "neu" is Other, as in a comparison.
    ChangeMark mark(int gridRow) const;
    // The Einkaufspreis of grid row `gridRow` in every list, in date order, where it is an
    // amount: what "Verlauf" draws. Empty for a row without article or beyond the history.
    std::vector<std::optional<double>> trend(const PriceTable &shown, int gridRow) const;

private:
    bool m_complete = false;
};

} // namespace pricelist
