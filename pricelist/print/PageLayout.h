#pragma once

// The arithmetic of printed pages: which shown rows are printed, how many fit on a page, which
// page a row lands on, how wide each column is on paper, and how much of a text fits in its
// cell. Everything is counted in whole units of the page (the painter's units) and in the
// grid's rows; no font is needed, only the widths of the 256 bytes, measured by the caller.

#include "pricelist/sort/RowOrder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pricelist {

// A run of shown rows, both ends included, as a selection holds them.
struct ShownRange
{
    int first = 0;
    int last = 0;
};

// The grid rows a print covers, in the order the grid shows them: every shown row, or only
// the selected ones. It keeps its own copy of the order, so that a sort that lands while the
// pages are printed does not reorder the pages still to come.
class PrintedRows
{
public:
    PrintedRows() = default;
    // Every shown row of `order`; `shownRowCount` is what the view shows.
    PrintedRows(const RowOrder &order, int shownRowCount);
    // Only the shown rows in `selected` (in any order, overlapping or not), in shown order;
    // parts beyond the shown rows are left out.
    PrintedRows(const RowOrder &order, int shownRowCount, std::vector<ShownRange> selected);

    int count() const { return m_count; }
    // The grid row of the `printed`-th printed row, 0 <= printed < count().
    int gridRow(int printed) const;

private:
    std::vector<int> m_order;        // the explicit order's grid rows; empty in file order
    std::vector<ShownRange> m_ranges; // sorted, disjoint, not touching
    std::vector<int> m_rangeStarts;   // the printed index each range starts at
    int m_count = 0;
};

// Heights on a page, from its top edge down: the header line, the captions, the rows and the
// footer line at the bottom.
struct PageGeometry
{
    int pageHeight = 0; // the printable height
    int headerHeight = 0;
    int captionHeight = 0;
    int rowHeight = 1;
    int footerHeight = 0;
};

// Rows per page are fixed by the geometry, so every count below is a division.
class PageLayout
{
public:
    PageLayout(const PageGeometry &geometry, int rowCount);

    // At least one, even where the page has no room for a row: a row then runs off the page
    // rather than the print having no end.
    int rowsPerPage() const { return m_rowsPerPage; }
    // At least one: a print without rows is one page of captions.
    int pageCount() const { return m_pageCount; }
    int rowCount() const { return m_rowCount; }
    // 0-based page of the 0-based printed row.
    int pageOfRow(int row) const { return row / m_rowsPerPage; }
    int firstRowOnPage(int page) const { return page * m_rowsPerPage; }
    int rowCountOnPage(int page) const;
    int captionTop() const { return m_geometry.headerHeight; }
    // Top edge of the `rowOnPage`-th row of a page.
    int rowTop(int rowOnPage) const;
    int footerTop() const { return m_geometry.pageHeight - m_geometry.footerHeight; }

private:
    PageGeometry m_geometry;
    int m_rowCount = 0;
    int m_rowsPerPage = 1;
    int m_pageCount = 1;
};

// The grid rows on one page, in print order.
std::vector<int> gridRowsOnPage(const PageLayout &layout, const PrintedRows &rows, int page);

// The columns' widths on paper: the on-screen widths in proportion, filling `printableWidth`
// exactly (the rounding spread over the columns with the largest remainders). Columns that
// are all 0 wide share the width equally.
std::vector<int> scaledColumnWidths(const std::vector<int> &screenWidths, int printableWidth);

// What a column asks of the paper's width, in the page's units, insets included.
struct ColumnClaim
{
    std::int64_t natural = 0; // the width of its widest printed text, its caption included
    std::int64_t minimum = 0; // the narrowest a shared column may get while room lasts (its caption)
    bool shared = false;      // a text column: it takes its part of what the others leave
};

// The columns' widths on paper, filling `printableWidth` exactly. A column that does not share
// gets its natural width: its values are short and known to fit, so none is ever cut. The
// shared columns split what is left: all of them their natural width if that fits, otherwise
// each up to a common level, never below its minimum nor above its natural width, so that a
// short text column keeps its texts whole and only the longest are cut. Room left over once
// every column has its natural width is spread over all columns in proportion to it. Only when
// even the minimums do not fit do the shared columns shrink below them, and only when the
// unshared columns alone are too wide does every column shrink in proportion.
std::vector<int> shareColumnWidths(const std::vector<ColumnClaim> &claims, int printableWidth);

// Whether every column gets its natural width across `printableWidth`.
bool columnsFitWhole(const std::vector<ColumnClaim> &claims, int printableWidth);

// The width of a text in the units of `advances` (each byte's advance), counted no further than
// just past `cap`: a cell of megabytes costs no more than one that fills the page.
std::int64_t cappedTextWidth(std::string_view windows1252, const std::array<std::int64_t, 256> &advances,
                             std::int64_t cap);

// How much of a cell's text is drawn where `room` is the width for it: all of it when it
// fits, else as many leading bytes as fit together with an ellipsis `ellipsisWidth` wide (none
// if even the ellipsis does not fit). Widths are in the units of `advances`, each byte's
// advance in the print font. Looks at no more bytes than fit, whatever the cell's length.
struct ElidedText
{
    std::size_t length = 0; // leading bytes drawn
    bool ellipsis = false;  // an ellipsis follows them
};
ElidedText elideText(std::string_view windows1252, const std::array<std::int64_t, 256> &advances, std::int64_t room,
                     std::int64_t ellipsisWidth);

} // namespace pricelist
