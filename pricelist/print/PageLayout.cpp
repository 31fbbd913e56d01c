/*
 * Works out which rows go on which printed page and how wide the columns are. PrintedRows turns
 * the selected ranges and the sort order into one run of printed rows, PageLayout cuts a run into
 * pages by height, and gridRowsOnPage() joins the two for one page. The width functions share the
 * line in whole units and hand out what rounding leaves, so that the columns fill it exactly; the
 * text functions measure and shorten cells by a table of advances per byte.
 */
#include "pricelist/print/PageLayout.h"

#include <algorithm>
#include <numeric>

namespace pricelist {

PrintedRows::PrintedRows(const RowOrder &order, int shownRowCount)
    : PrintedRows(order, shownRowCount, {ShownRange{0, shownRowCount - 1}})
{
}

PrintedRows::PrintedRows(const RowOrder &order, int shownRowCount, std::vector<ShownRange> selected)
{
    // An empty m_order stands for file order, which gridRow() computes without a table.
    if (!order.isFileOrder())
        m_order = order.rows();
    std::sort(selected.begin(), selected.end(),
              [](const ShownRange &a, const ShownRange &b) { return a.first < b.first; });
    for (ShownRange range : selected) {
        range.first = std::max(range.first, 0);
        range.last = std::min(range.last, shownRowCount - 1);
        if (range.first > range.last)
            continue;
        // Ranges that overlap or touch become one, so that no row is printed twice: 0-2 and 3-5
        // become 0-5. Comparing with the last range alone is enough because they are sorted by
        // first row.
        if (!m_ranges.empty() && range.first <= m_ranges.back().last + 1) {
            m_ranges.back().last = std::max(m_ranges.back().last, range.last);
            continue;
        }
        m_ranges.push_back(range);
    }
    m_rangeStarts.reserve(m_ranges.size());
    for (const ShownRange &range : m_ranges) {
        m_rangeStarts.push_back(m_count);
        m_count += range.last - range.first + 1;
    }
}

// Finds the last range starting at or before `printed`. Ranges 2-4 and 8-9 start at printed rows 0
// and 3, so printed row 3 is shown row 8, in file order grid row 9, since grid row 0 holds the
// captions. `printed` must lie in 0 to count() - 1: below 0 there is no range to step back to.
int PrintedRows::gridRow(int printed) const
{
    const auto after = std::upper_bound(m_rangeStarts.begin(), m_rangeStarts.end(), printed);
    const std::size_t range = std::size_t(after - m_rangeStarts.begin()) - 1;
    const int shown = m_ranges[range].first + (printed - m_rangeStarts[range]);
    return m_order.empty() ? shown + 1 : m_order[std::size_t(shown)];
}

PageLayout::PageLayout(const PageGeometry &geometry, int rowCount) : m_geometry(geometry), m_rowCount(std::max(rowCount, 0))
{
    const long long room = static_cast<long long>(geometry.pageHeight) - geometry.headerHeight - geometry.captionHeight -
                           geometry.footerHeight;
    const long long rowHeight = std::max(geometry.rowHeight, 1);
    // At least one row a page, even where header and footer leave no room, as the page count
    // divides by this.
    m_rowsPerPage = int(std::clamp(room / rowHeight, 1LL, 1LL << 30));
    // Rounded up: 101 rows at 50 a page make (101 + 49) / 50 = 3 pages. Without rows there is
    // still one page.
    m_pageCount = std::max(1, int((static_cast<long long>(m_rowCount) + m_rowsPerPage - 1) / m_rowsPerPage));
}

int PageLayout::rowCountOnPage(int page) const
{
    if (page < 0 || page >= m_pageCount)
        return 0;
    return std::min(m_rowsPerPage, m_rowCount - firstRowOnPage(page));
}

int PageLayout::rowTop(int rowOnPage) const
{
    return m_geometry.headerHeight + m_geometry.captionHeight + rowOnPage * m_geometry.rowHeight;
}

std::vector<int> gridRowsOnPage(const PageLayout &layout, const PrintedRows &rows, int page)
{
    std::vector<int> onPage;
    const int first = layout.firstRowOnPage(page);
    // The layout may count more rows than `rows` has; the smaller number keeps gridRow() within
    // its range, and a negative one gives an empty page.
    const int count = std::min(layout.rowCountOnPage(page), rows.count() - first);
    onPage.reserve(std::size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        onPage.push_back(rows.gridRow(first + i));
    return onPage;
}

std::vector<int> scaledColumnWidths(const std::vector<int> &screenWidths, int printableWidth)
{
    const std::size_t columns = screenWidths.size();
    std::vector<int> widths(columns, 0);
    if (columns == 0 || printableWidth <= 0)
        return widths;
    std::vector<long long> weights(columns);
    for (std::size_t i = 0; i < columns; ++i)
        weights[i] = std::max(screenWidths[i], 0);
    long long total = std::accumulate(weights.begin(), weights.end(), 0LL);
    if (total == 0) {
        // With no width to go by, all columns weigh the same.
        std::fill(weights.begin(), weights.end(), 1);
        total = static_cast<long long>(columns);
    }

    // Each column its whole share, then the units left over one each to the columns that
    // lost the most to rounding down (the leftmost first among equals).
    std::vector<long long> remainders(columns);
    long long given = 0;
    for (std::size_t i = 0; i < columns; ++i) {
        const long long share = weights[i] * printableWidth;
        widths[i] = int(share / total);
        remainders[i] = share % total;
        given += widths[i];
    }
    // For widths 1, 2 and 4 on 10 units the shares are 1, 2 and 5 with remainders 3, 6 and 5; the
    // 2 units left go to the second and third column, which gives 1, 3 and 6. A column of weight 0
    // has no remainder and stays at 0.
    std::vector<std::size_t> byRemainder(columns);
    std::iota(byRemainder.begin(), byRemainder.end(), std::size_t(0));
    std::stable_sort(byRemainder.begin(), byRemainder.end(),
                     [&](std::size_t a, std::size_t b) { return remainders[a] > remainders[b]; });
    for (std::size_t i = 0; given < printableWidth; ++i, ++given)
        ++widths[byRemainder[i % columns]];
    return widths;
}

namespace {

// The shared columns' widths at `level`: each between its minimum and its natural width.
std::int64_t widthAtLevel(const std::vector<ColumnClaim> &claims, std::int64_t level)
{
    // The sum never falls as `level` rises, which the binary search in shareColumnWidths() relies
    // on.
    std::int64_t sum = 0;
    for (const ColumnClaim &claim : claims)
        if (claim.shared)
            sum += std::clamp(level, claim.minimum, std::max(claim.minimum, claim.natural));
    return sum;
}

} // namespace

bool columnsFitWhole(const std::vector<ColumnClaim> &claims, int printableWidth)
{
    std::int64_t sum = 0;
    for (const ColumnClaim &claim : claims)
        sum += std::max<std::int64_t>(claim.natural, 0);
    return sum <= printableWidth;
}

std::vector<int> shareColumnWidths(const std::vector<ColumnClaim> &claims, int printableWidth)
{
    const std::size_t columns = claims.size();
    std::vector<int> widths(columns, 0);
    if (columns == 0 || printableWidth <= 0)
        return widths;
    // Widths are clamped to the page first: no column needs more than all of it, and the sums
    // below then stay far from overflowing.
    std::vector<ColumnClaim> clamped = claims;
    for (ColumnClaim &claim : clamped) {
        claim.natural = std::clamp<std::int64_t>(claim.natural, 0, printableWidth);
        claim.minimum = std::clamp<std::int64_t>(claim.minimum, 0, claim.natural);
    }
    const auto naturals = [&] {
        std::vector<int> natural;
        for (const ColumnClaim &claim : clamped)
            natural.push_back(int(claim.natural));
        return natural;
    };

    std::int64_t fixed = 0, sharedNatural = 0, sharedMinimum = 0;
    for (const ColumnClaim &claim : clamped) {
        (claim.shared ? sharedNatural : fixed) += claim.natural;
        if (claim.shared)
            sharedMinimum += claim.minimum;
    }
    // The columns that are not shared are too wide by themselves, so all columns, shared ones
    // included, shrink in proportion to their natural widths.
    if (fixed > printableWidth)
        return scaledColumnWidths(naturals(), printableWidth);

    const std::int64_t room = printableWidth - fixed;
    if (room >= sharedNatural) {
        // Everything fits; the rest of the line goes to every column by its width.
        const std::vector<int> natural = naturals();
        const std::vector<int> extra = scaledColumnWidths(natural, int(room - sharedNatural));
        for (std::size_t i = 0; i < columns; ++i)
            widths[i] = natural[i] + (room > sharedNatural ? extra[i] : 0);
        return widths;
    }

    for (std::size_t i = 0; i < columns; ++i)
        if (!clamped[i].shared)
            widths[i] = int(clamped[i].natural);
    if (room < sharedMinimum) {
        // Not even the captions fit: the shared columns split the room by their minimums.
        std::vector<int> minimums;
        std::vector<std::size_t> shared;
        for (std::size_t i = 0; i < columns; ++i)
            if (clamped[i].shared) {
                minimums.push_back(int(clamped[i].minimum));
                shared.push_back(i);
            }
        const std::vector<int> split = scaledColumnWidths(minimums, int(room));
        for (std::size_t k = 0; k < shared.size(); ++k)
            widths[shared[k]] = split[k];
        return widths;
    }

    // The highest common level whose widths fit; the units short of the room then go one each
    // to the columns that could still grow, from the left.
    std::int64_t low = 0, high = printableWidth;
    // `low` always fits: at level 0 the columns have their minimums, which the room was just found
    // to hold. `middle` is rounded up because with high = low + 1 it would otherwise equal `low`
    // and the loop would not end.
    while (low < high) {
        const std::int64_t middle = (low + high + 1) / 2;
        if (widthAtLevel(clamped, middle) <= room)
            low = middle;
        else
            high = middle - 1;
    }
    std::int64_t left = room - widthAtLevel(clamped, low);
    for (std::size_t i = 0; i < columns; ++i) {
        if (!clamped[i].shared)
            continue;
        std::int64_t width = std::clamp(low, clamped[i].minimum, clamped[i].natural);
        // Only a column standing at the level can grow with it, not one held at a larger minimum
        // or already at its natural width. For room 101, naturals 20, 60 and 70 and minimums 10,
        // the level is 40 and one unit is left: 20, 41, 40.
        if (left > 0 && width == low && width < clamped[i].natural) {
            ++width;
            --left;
        }
        widths[i] = int(width);
    }
    return widths;
}

// A result up to `cap` is the text's full width; a larger one only says that the text is wider, as
// the walk stops there and long texts cost no more.
std::int64_t cappedTextWidth(std::string_view text, const std::array<std::int64_t, 256> &advances, std::int64_t cap)
{
    std::int64_t width = 0;
    for (const char byte : text) {
        // The cast keeps bytes from 128 up from becoming negative indexes where char is signed.
        width += advances[static_cast<unsigned char>(byte)];
        if (width > cap)
            break;
    }
    return width;
}

// With advances of 10, room 35 and an ellipsis of 8, two bytes fit beside it (28), three do not
// (38), and the fourth passes the room: the result is 2 bytes and an ellipsis. A text that fits
// whole is kept whole, even if an ellipsis would not fit beside it; if not even the ellipsis fits,
// nothing is drawn of either.
ElidedText elideText(std::string_view text, const std::array<std::int64_t, 256> &advances, std::int64_t room,
                     std::int64_t ellipsisWidth)
{
    // The bytes that fit beside an ellipsis are known on the way to finding out whether the
    // whole text fits at all; the walk stops at the first byte past the room.
    std::int64_t width = 0;
    std::size_t besideEllipsis = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        width += advances[static_cast<unsigned char>(text[i])];
        if (width > room)
            return ellipsisWidth <= room ? ElidedText{besideEllipsis, true} : ElidedText{0, false};
        if (width + ellipsisWidth <= room)
            besideEllipsis = i + 1;
    }
    return {text.size(), false};
}

} // namespace pricelist
