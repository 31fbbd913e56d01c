#pragma once

// The shown price list compared with an older one: which articles are new, dearer, cheaper,
// otherwise changed or gone. Besides PriceComparison this offers:
//   - percentChangeTenths and appendPercentText, the percent of a price's change and its text;
//   - comparisonSummary, the comparison bar's label;
//   - ChangeSort and previousPriceSort, the orders of the two added columns;
//   - appendRemovedRows, the six cells of the gone articles copied behind the newer list's rows
//     (the window lends them instead, see below).
//
// The compared grid. Grid row 0 holds the captions; rows 1 to newerRowCount() - 1 are the
// newer list's rows as they are; then come the articles that only the older list has, in the
// older list's order, at grid rows newerRowCount() to rowCount() - 1 (the k-th of them shows
// older row removedRows()[k]). Its columns are the six shown ones, then "Vorher" and
// "Änderung" (PreviousPriceColumn, ChangeColumn).
//
// Pairing, by the rule of ArticleKey.h, which the price history shares: an article is known by
// its Artikelnr. (column 1, exact bytes), one whose Artikelnr. is empty by its Bezeichnung
// (column 0) instead; the two kinds of key never meet. The k-th row of a key in the newer list
// pairs with the k-th row of that key in the older list. A row without Bezeichnung is no
// article (the reader never makes one, but an empty grid shows an empty row): it is neither
// paired, nor new, nor gone.
//
// What a paired row's "Änderung" says, the first rule that fits:
//   Einkaufspreis (column 4) differs, with a percent (see percentChangeTenths) not 0:
//       the percent ("+5,3 %", "-9,1 %"); "Vorher" the older Einkaufspreis as shown;
//   Einkaufspreis differs otherwise: "Preis"; "Vorher" the older Einkaufspreis;
//   Verkaufspreis (column 5) differs: "VK " and its percent ("VK +2,9 %"), or "VK" when
//       there is none; "Vorher" the older Verkaufspreis;
//   Bezeichnung, Beschreibung or Hinweis (columns 0, 2, 3) differ: "Text";
//   otherwise nothing.
// A newer row without partner says "neu", a gone one "entfallen"; their "Vorher" is empty.
// "Differs" means the cells' bytes differ: "5,00 € " and "5 € " differ, by a percent of 0.
//
// Texts are Windows-1252 bytes, as the grid's cells are.
//
// How a window shows it: the older list is read into a table of its own; compare() runs on a
// worker with a stop token, which also lends the gone articles' rows of the older table
// (PriceTable::lendRows); back on the window's thread the grid's table shows them in one step
// (PriceTable::showLentRows), and the model's columns 0-5 read that table while 6 and 7
// read addedCell() and the colours mark(). The orders: ColumnSort of the grid's table for
// columns 0-5, previousPriceSort and ChangeSort for 6 and 7. The filters (RowSets.h): a find
// matches rowsInEither(matchingRows(grid, m), matchingRows(addedColumns(), m)); "Nur Änderungen
// zeigen" is changedRows(); both at once rowsInBoth() of the two; the shown rows are
// orderedRowsAmong(sorted order, filter). Copying takes copiedText(grid, comparison, rows),
// the label comparisonSummary(), a tooltip the older table's row olderRow().

#include "pricelist/table/PriceTable.h"
#include "pricelist/sort/RowOrder.h"

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace pricelist {

inline constexpr int PreviousPriceColumn = ColumnCount; // "Vorher"
inline constexpr int ChangeColumn = ColumnCount + 1;    // "Änderung"
inline constexpr int ComparedColumnCount = ColumnCount + 2;
inline constexpr std::string_view PreviousPriceCaption = "Vorher";
inline constexpr std::string_view ChangeCaption = "\xc4nderung";

enum class Change : std::uint8_t {
    None,       // nothing shown differs, or no article
    Added,      // "neu"
    Removed,    // "entfallen"
    PriceUp,    // "+5,3 %"
    PriceDown,  // "-9,1 %"
    Price,      // "Preis"
    SalesPrice, // "VK +2,9 %", "VK -1,0 %" or "VK"
    Text,       // "Text"
};

// How a row is painted: "Änderung" red for a rise and green for a fall, every cell grey for a
// gone article. Rise and fall are the rows the label counts as dearer and cheaper: a percent
// of the Einkaufspreis; every other change ("neu", "Preis", "VK…", "Text") is Other.
enum class ChangeMark : std::uint8_t { None, Rise, Fall, Other, Removed };
ChangeMark markOf(Change change);

// The numbers of the comparison bar's label.
struct ChangeCounts
{
    long long added = 0;     // "neu"
    long long dearer = 0;    // a percent above zero
    long long cheaper = 0;   // a percent below zero
    long long otherwise = 0; // "Preis", "VK…" or "Text"
    long long removed = 0;   // "entfallen"
};

// "Vergleich mit NAME: N neu, N teurer, N billiger, N sonst geändert, N entfallen" in UTF-8;
// `fileName` is UTF-8 too, the older list's name without its folder.
std::string comparisonSummary(std::string_view fileName, const ChangeCounts &counts);

// The change from the older to the newer price cell in tenths of a percent,
// (new - old) / |old| × 1000, rounded half away from zero. The cells are read as the sort reads
// them (priceAmount), and the amounts exactly as written, so that +0,05 % rounds to +0,1 %.
// nullopt when no percent can be given: a cell is no amount, the old amount is 0, or an amount
// has more than 15 digits once both have as many decimal places (a double holds no more, and
// no price list comes near: that is ten trillion euros in cents). A change that rounds to 0
// gives 0.
std::optional<std::int64_t> percentChangeTenths(std::string_view newerCell, std::string_view olderCell);

// An amount exactly, as a whole number and its decimal places: "0,125" is 125 and 3, "-5,50"
// -550 and 2 (or -55 and 1: trailing zeros of the decimal places do not count).
struct ScaledAmount
{
    std::int64_t units = 0;
    int scale = 0;
};
// The same for two amounts known exactly: equal to the cells' version for the cells that
// write these amounts, limits and rounding included.
std::optional<std::int64_t> percentChangeTenths(ScaledAmount newer, ScaledAmount older);

// "+5,3 %" or "-9,1 %" for a change in tenths of a percent that is not 0, appended to `out`.
void appendPercentText(std::int64_t tenths, std::string &out);

class PriceComparison
{
public:
    // Pairs the rows of the two lists and works out every row's change. Reads both tables and
    // keeps no reference to either, so it may run on a worker thread while nothing writes to
    // them. nullopt when `stop` was requested; it is looked at every few thousand rows.
    // `newerRowCount`, where given, takes only that many of the newer table's grid rows: the
    // rest may be the gone articles of an earlier comparison.
    static std::optional<PriceComparison> compare(const PriceTable &newer, const PriceTable &older,
                                                  std::stop_token stop = {}, int newerRowCount = -1);

    // The first grid row of the gone articles: the newer table's row count.
    int newerRowCount() const { return m_newerRowCount; }
    // Grid rows of the compared grid, the caption row included.
    int rowCount() const { return m_newerRowCount + static_cast<int>(m_removed.size()); }
    // The older rows of the gone articles, in the older list's order.
    const std::vector<int> &removedRows() const { return m_removed; }

    // For grid rows of the compared grid; nothing for the caption row or rows beyond it.
    Change change(int gridRow) const;
    ChangeMark mark(int gridRow) const { return markOf(change(gridRow)); }
    // The older table's row shown in the tooltip of a changed row, and the row of a gone
    // article; 0 when there is none (a new row, or one without article).
    int olderRow(int gridRow) const;
    // The texts of "Vorher" and "Änderung"; the captions at grid row 0.
    std::string_view previousPrice(int gridRow) const { return m_addedColumns.cell(PreviousPriceField, gridRow); }
    std::string_view changeText(int gridRow) const { return m_addedColumns.cell(ChangeField, gridRow); }
    // A cell of column PreviousPriceColumn or ChangeColumn.
    std::string_view addedCell(int column, int gridRow) const;

    const ChangeCounts &counts() const { return m_counts; }

    // Grid rows whose "Änderung" is not empty, ascending: the rows of "Nur Änderungen zeigen".
    // Empty once `stop` is requested.
    std::vector<int> changedRows(const std::stop_token &stop = {}) const;
    // Rows with a percent of the Einkaufspreis and that percent in tenths, by grid row.
    struct Percent
    {
        int gridRow;
        std::int64_t tenths;
    };
    const std::vector<Percent> &percents() const { return m_percents; }

    // The two added columns as a table of their own, for the functions that work on tables
    // (matchingRows, ColumnSort): "Änderung" in column ChangeField, "Vorher" in column
    // PreviousPriceField (a price column, so that it sorts as one), the others empty; as many
    // rows as the compared grid.
    const PriceTable &addedColumns() const { return m_addedColumns; }
    static constexpr int ChangeField = 0;
    static constexpr int PreviousPriceField = 4;

private:
    PriceComparison() = default;

    int m_newerRowCount = 0;
    std::vector<int> m_removed;
    std::vector<Change> m_changes;       // by grid row of the newer list
    std::vector<std::uint32_t> m_older;  // by grid row of the newer list
    std::vector<Percent> m_percents;
    PriceTable m_addedColumns;
    ChangeCounts m_counts;
};

// Writes the six cells of each gone article into `grid` (the newer table) at the grid rows
// the comparison gives them, and sets its row count to the compared grid's, so that sorting,
// finding and copying the six columns see them as any other row. Setting the row count back to
// newerRowCount() ends that; their bytes stay in the table until its cells are cleared.
void appendRemovedRows(PriceTable &grid, const PriceTable &older, const PriceComparison &comparison);

// The rows of an order that puts the rows with a percent first: `percentRows` by percent,
// ascending, `startsTieGroup` marking where each run of equal percents begins (the runs keep
// grid row order in both directions), then `rest` as it is in both directions. FileOrder gives
// grid rows 1 to rowCount - 1. The orders of "Änderung" and of "seit" share it.
std::vector<int> percentsFirst(const std::vector<int> &percentRows, const std::vector<bool> &startsTieGroup,
                               const std::vector<int> &rest, int rowCount, SortDirection direction);

// The compared grid's rows in the order of "Änderung": the percentages by value in the given
// direction, then the other texts in German order (the same in both directions), then the
// empty cells; ties keep grid row order. The percentages are the rows the label counts as
// dearer and cheaper; "VK +2,9 %" is one of the other texts, between "Text" and "VK -1,0 %".
// Sorted once, so that the other direction costs a pass. Shares the percentages' sort out over
// `threads` threads, and looks at `stop` every few milliseconds: once it is requested the sort
// gives up and is not complete().
class ChangeSort
{
public:
    explicit ChangeSort(const PriceComparison &comparison, const std::stop_token &stop = {}, unsigned threads = 1);
    bool complete() const { return m_complete; }
    std::vector<int> rows(SortDirection direction) const;

private:
    bool m_complete = false;
    std::vector<int> m_percentRows;      // by percent, ascending
    std::vector<bool> m_startsTieGroup;  // per entry of m_percentRows
    std::vector<int> m_rest;             // the other texts in German order, then the empty cells
    int m_rowCount = 0;
};

// The compared grid's rows in the order of "Vorher", which sorts as a price column does.
// Stopped as ColumnSort is.
ColumnSort previousPriceSort(const PriceComparison &comparison, const std::stop_token &stop = {}, unsigned threads = 1);

} // namespace pricelist
