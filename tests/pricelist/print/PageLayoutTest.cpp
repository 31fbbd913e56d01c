/*
 * Checks how a price list is laid out for print: how rows fall onto pages, which grid rows are
 * printed and in what order, how a page's width is shared among columns, and how a long text is
 * shortened to its cell. Tables of cases feed parameterised tests, and single tests cover the
 * limits. Page arithmetic and row order are checked apart and then together, where the number of
 * printed rows makes the layout and gridRowsOnPage turns a page into grid rows. Widths are plain
 * integers, so no font or printer is needed.
 */
#include "pricelist/print/PageLayout.h"
#include "CaseNames.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace {

using pricelist::test::PrintTo;

using pricelist::cappedTextWidth;
using pricelist::ColumnClaim;
using pricelist::columnsFitWhole;
using pricelist::elideText;
using pricelist::shareColumnWidths;
using pricelist::gridRowsOnPage;
using pricelist::PageGeometry;
using pricelist::PageLayout;
using pricelist::PrintedRows;
using pricelist::RowOrder;
using pricelist::scaledColumnWidths;
using pricelist::ShownRange;

// A page of 1000 units: header 40, captions 20, footer 40, so 900 for rows of 20: 45 a page.
constexpr PageGeometry Page{1000, 40, 20, 20, 40};

struct PageCountCase
{
    const char *name;
    int rows;
    int pages;
    // What is left after the full pages: 2000 rows fill 44 pages of 45 (1980 rows) and leave 20
    // for the last. A last page that is exactly full counts 45, not 0.
    int rowsOnLastPage;
};

class PageCount : public testing::TestWithParam<PageCountCase>
{
};

TEST_P(PageCount, RowsFillWholePagesFirst)
{
    const PageCountCase &c = GetParam();
    const PageLayout layout(Page, c.rows);
    EXPECT_EQ(layout.rowsPerPage(), 45);
    EXPECT_EQ(layout.pageCount(), c.pages);
    // Pages count from 0, so the last is pages - 1; the page after it must hold 0 rows, not a
    // negative number.
    EXPECT_EQ(layout.rowCountOnPage(c.pages - 1), c.rowsOnLastPage);
    EXPECT_EQ(layout.rowCountOnPage(c.pages), 0);
    // Without rows there is no last row to look up: c.rows - 1 would be -1.
    if (c.rows > 0) {
        EXPECT_EQ(layout.pageOfRow(c.rows - 1), c.pages - 1);
        EXPECT_EQ(layout.firstRowOnPage(c.pages - 1) + c.rowsOnLastPage, c.rows);
    }
}

// The largest count is one below the largest 32-bit int. It fills 47,721,858 pages and leaves 36
// rows; rounding up by first adding 44 to it would overflow an int.
INSTANTIATE_TEST_SUITE_P(
    PageLayout, PageCount,
    testing::Values(PageCountCase{"NoRowIsOnePageOfCaptions", 0, 1, 0}, PageCountCase{"OneRow", 1, 1, 1},
                    PageCountCase{"ExactlyAPage", 45, 1, 45}, PageCountCase{"APagePlusOne", 46, 2, 1},
                    PageCountCase{"TwoThousandRows", 2000, 45, 20},
                    PageCountCase{"AMillionRows", 1'000'000, 22'223, 1'000'000 - 22'222 * 45},
                    PageCountCase{"TheMostRowsAGridHolds", 2'147'483'646, 47'721'859, 2'147'483'646 - 47'721'858 * 45}),
    pricelist::test::CaseName());

TEST(PageLayout, RowsLieBelowTheCaptionsAndAboveTheFooter)
{
    const PageLayout layout(Page, 100);
    EXPECT_EQ(layout.captionTop(), 40);
    EXPECT_EQ(layout.rowTop(0), 60);
    EXPECT_EQ(layout.rowTop(44), 60 + 44 * 20);
    // rowTop(45) serves as the lower edge of row 44: 60 + 45 * 20 = 960, exactly the footer's top.
    EXPECT_LE(layout.rowTop(45), layout.footerTop()) << "the last row ends where the footer begins, or above";
    EXPECT_EQ(layout.footerTop(), 960);
}

TEST(PageLayout, APageWithoutRoomForARowStillPrintsOneRowAPage)
{
    // Header, captions and footer want 60 of the 50 units, so the room for rows is negative. One
    // row a page keeps the divisor of the page count above zero.
    const PageLayout layout(PageGeometry{50, 20, 20, 20, 20}, 3);
    EXPECT_EQ(layout.rowsPerPage(), 1);
    EXPECT_EQ(layout.pageCount(), 3);
}

// Builds an order whose entry at each shown position is the grid row shown there: {7, 2, 9} shows
// grid row 7 first. An empty list means nothing is shown, whereas a default RowOrder keeps the
// file's order.
RowOrder explicitOrder(std::vector<int> rows)
{
    RowOrder order;
    order.setRows(std::move(rows));
    return order;
}

struct PrintedCase
{
    const char *name;
    RowOrder order;
    int shownRows;
    std::vector<ShownRange> selection; // empty: every shown row
    std::vector<int> printed;          // grid rows, in print order
};

class Printed : public testing::TestWithParam<PrintedCase>
{
};

TEST_P(Printed, RowsComeInTheOrderTheGridShowsThem)
{
    const PrintedCase &c = GetParam();
    // No selection picks the constructor that prints every shown row.
    const PrintedRows rows =
        c.selection.empty() ? PrintedRows(c.order, c.shownRows) : PrintedRows(c.order, c.shownRows, c.selection);
    std::vector<int> printed;
    for (int i = 0; i < rows.count(); ++i)
        printed.push_back(rows.gridRow(i));
    EXPECT_EQ(printed, c.printed);
}

// Selected ranges are shown positions counted from 0, both ends included, while grid rows in file
// order start at 1: {3, 5} prints rows 4, 5 and 6. Positions are looked up in the order, so {1, 2}
// on {9, 8, 7, 6, 5} prints 8 and 7.
INSTANTIATE_TEST_SUITE_P(
    PageLayout, Printed,
    testing::Values(
        PrintedCase{"FileOrder", RowOrder(), 4, {}, {1, 2, 3, 4}},
        PrintedCase{"SortedAndFiltered", explicitOrder({7, 2, 9}), 3, {}, {7, 2, 9}},
        PrintedCase{"NoShownRow", explicitOrder({}), 0, {}, {}},
        PrintedCase{"SelectionInFileOrder", RowOrder(), 10, {{3, 5}}, {4, 5, 6}},
        PrintedCase{"SelectionInSortedOrder", explicitOrder({9, 8, 7, 6, 5}), 5, {{1, 2}}, {8, 7}},
        PrintedCase{"SelectedRangesInShownOrderWhicheverWasSelectedFirst", RowOrder(), 10, {{6, 7}, {0, 1}}, {1, 2, 7, 8}},
        PrintedCase{"OverlappingRangesPrintARowOnce", RowOrder(), 10, {{2, 5}, {4, 6}, {7, 7}}, {3, 4, 5, 6, 7, 8}},
        PrintedCase{"SelectionBeyondTheShownRowsIsLeftOut", explicitOrder({4, 3}), 2, {{1, 9}}, {3}}),
    pricelist::test::CaseName());

TEST(PageLayout, EachPageHoldsItsOwnRowsOfTheFilteredOrder)
{
    std::vector<int> shown(100);
    std::iota(shown.rbegin(), shown.rend(), 1); // sorted the other way round: 100, 99, ..., 1
    // Positions 10 to 99 are 90 rows, two full pages. Position 10 holds row 90, so the first page
    // runs from 90 to 46 and the second from 45 to 1.
    const PrintedRows rows(explicitOrder(shown), 100, {{10, 99}});
    // The layout takes the selected count; with all 100 shown rows it would plan a third page.
    const PageLayout layout(Page, rows.count());
    ASSERT_EQ(layout.pageCount(), 2);
    const std::vector<int> first = gridRowsOnPage(layout, rows, 0);
    const std::vector<int> second = gridRowsOnPage(layout, rows, 1);
    ASSERT_EQ(first.size(), 45u);
    ASSERT_EQ(second.size(), 45u);
    EXPECT_EQ(first.front(), 90);
    EXPECT_EQ(first.back(), 46);
    EXPECT_EQ(second.front(), 45);
    EXPECT_EQ(second.back(), 1);
    EXPECT_TRUE(gridRowsOnPage(layout, rows, 2).empty());
}

struct WidthCase
{
    const char *name;
    std::vector<int> screen;
    int printable;
    std::vector<int> paper;
};

class ColumnWidths : public testing::TestWithParam<WidthCase>
{
};

TEST_P(ColumnWidths, KeepTheScreensProportionsAndFillTheWidthExactly)
{
    const WidthCase &c = GetParam();
    const std::vector<int> widths = scaledColumnWidths(c.screen, c.printable);
    EXPECT_EQ(widths, c.paper);
    // Also catches a case whose expected widths do not add up to the printable width.
    EXPECT_EQ(std::accumulate(widths.begin(), widths.end(), 0), c.printable);
}

// Shares are rounded down and the missing units go to the largest remainders, the leftmost first
// on a tie: three equal columns on 10 get 3 each, and the first gets the odd unit. For the
// million-pixel column the product with 8000 no longer fits 32 bits.
INSTANTIATE_TEST_SUITE_P(
    PageLayout, ColumnWidths,
    testing::Values(WidthCase{"EqualColumnsShareEqually", {150, 150, 150, 150, 150, 150}, 600, {100, 100, 100, 100, 100, 100}},
                    WidthCase{"WiderOnScreenWiderOnPaper", {100, 300}, 1000, {250, 750}},
                    WidthCase{"RoundingGoesToTheLargestRemainders", {1, 1, 1}, 10, {4, 3, 3}},
                    WidthCase{"NarrowerThanTheScreen", {150, 50}, 20, {15, 5}},
                    WidthCase{"ColumnsOfNoWidthShareEqually", {0, 0}, 11, {6, 5}},
                    WidthCase{"AMillionPixelColumnBesideNarrowOnes", {1'048'575, 150}, 8000, {7999, 1}}),
    pricelist::test::CaseName());

// A column that is not to be cut: its least width equals its natural width.
ColumnClaim whole(std::int64_t natural)
{
    return {natural, natural, false};
}

// A column that may be cut, but not below its caption while the page has room for that.
ColumnClaim text(std::int64_t natural, std::int64_t caption)
{
    return {natural, caption, true};
}

struct ShareCase
{
    const char *name;
    std::vector<ColumnClaim> claims;
    int printable;
    std::vector<int> paper;
};

class SharedWidths : public testing::TestWithParam<ShareCase>
{
};

TEST_P(SharedWidths, ShortColumnsWholeTextColumnsShareTheRest)
{
    const ShareCase &c = GetParam();
    const std::vector<int> widths = shareColumnWidths(c.claims, c.printable);
    EXPECT_EQ(widths, c.paper);
    EXPECT_EQ(std::accumulate(widths.begin(), widths.end(), 0), c.printable);
}

// When the natural widths do not fit, whole columns are served first and the text columns share
// the rest up to a common level: 500 - 80 - 90 - 50 - 60 - 60 leaves 160 for the long text. If the
// captions exceed the rest, they are scaled to it: 100 and 300 on 200 give 50 and 150. If the
// whole columns alone are too wide, all natural widths are scaled: 300, 300 and 100 on 400 give
// 172, 171 and 57.
INSTANTIATE_TEST_SUITE_P(
    PageLayout, SharedWidths,
    testing::Values(
        ShareCase{"ExactlyTheNaturalWidths", {text(100, 50), whole(60), text(200, 50)}, 360, {100, 60, 200}},
        ShareCase{"RoomLeftOverGoesToEveryColumnByItsWidth", {text(100, 50), whole(100), text(200, 50)}, 800, {200, 200, 400}},
        // The grid's six columns: a long Bezeichnung, a short Beschreibung and an empty
        // Hinweis beside the number and two prices. Only the long one gives way.
        ShareCase{"OnlyTheLongTextIsCut",
                  {text(1000, 40), whole(80), text(90, 40), text(50, 50), whole(60), whole(60)},
                  500,
                  {160, 80, 90, 50, 60, 60}},
        ShareCase{"TwoLongTextsShareEquallyTheOddUnitToTheLeft", {text(1000, 10), text(1000, 10)}, 301, {151, 150}},
        ShareCase{"ACaptionWiderThanTheLevelIsKept", {text(1000, 10), text(1000, 200)}, 300, {100, 200}},
        ShareCase{"CaptionsThatDoNotFitShareByTheirWidths", {text(1000, 100), text(1000, 300), whole(100)}, 300, {50, 150, 100}},
        ShareCase{"ShortColumnsWiderThanThePageShrinkInProportion", {whole(300), whole(300), text(100, 50)}, 400, {172, 171, 57}},
        ShareCase{"AMegabyteCellIsHeldToThePage", {text(1'000'000'000'000, 50), whole(100)}, 1000, {900, 100}},
        ShareCase{"AnEmptyColumnKeepsItsCaption", {text(5000, 120), text(120, 120), whole(100)}, 600, {380, 120, 100}}),
    pricelist::test::CaseName());

TEST(PageLayout, ColumnsFitWholeWhenTheirNaturalWidthsDo)
{
    const std::vector<ColumnClaim> claims = {text(300, 50), whole(100), text(100, 100)};
    // The widths add up to 500, so one unit less must already fail.
    EXPECT_TRUE(columnsFitWhole(claims, 500));
    EXPECT_FALSE(columnsFitWhole(claims, 499));
    EXPECT_TRUE(columnsFitWhole({}, 0));
}

TEST(PageLayout, NoWidthToShareGivesNoWidths)
{
    EXPECT_EQ(shareColumnWidths({text(100, 10), whole(10)}, 0), (std::vector<int>{0, 0}));
    EXPECT_TRUE(shareColumnWidths({}, 100).empty());
}

// Every byte 10 units wide, the ellipsis 10 too.
std::array<std::int64_t, 256> evenAdvances()
{
    std::array<std::int64_t, 256> advances{};
    advances.fill(10);
    // One wide byte tells a sum of widths from a mere count of bytes.
    advances[static_cast<unsigned char>('W')] = 30;
    return advances;
}

struct ElideCase
{
    const char *name;
    std::string text;
    std::int64_t room;
    std::size_t length;
    bool ellipsis;
};

class Elide : public testing::TestWithParam<ElideCase>
{
};

TEST_P(Elide, ATooLongTextEndsInAnEllipsisInsideItsCell)
{
    const ElideCase &c = GetParam();
    const pricelist::ElidedText elided = elideText(c.text, evenAdvances(), c.room, 10);
    EXPECT_EQ(elided.length, c.length);
    EXPECT_EQ(elided.ellipsis, c.ellipsis);
}

// A text that fits needs no room for the ellipsis. Otherwise 10 units are set aside first:
// "aWbcde" in 45 has 35 left, "a" takes 10, and "W" would reach 40, so one byte stays. In 5 units
// not even the ellipsis fits and nothing is drawn.
INSTANTIATE_TEST_SUITE_P(
    PageLayout, Elide,
    testing::Values(ElideCase{"FitsExactly", "abcde", 50, 5, false}, ElideCase{"ShorterThanTheRoom", "abc", 50, 3, false},
                    ElideCase{"OneByteTooLong", "abcdef", 50, 4, true}, ElideCase{"WideLetterAtTheEnd", "abcW", 50, 3, true},
                    ElideCase{"WideLetterBeforeTheEllipsis", "aWbcde", 45, 1, true},
                    ElideCase{"OnlyTheEllipsisFits", "abcdef", 15, 0, true}, ElideCase{"NotEvenTheEllipsisFits", "abc", 5, 0, false},
                    ElideCase{"EmptyCell", "", 0, 0, false}),
    pricelist::test::CaseName());

TEST(PageLayout, ElidingAHugeCellLooksOnlyAtWhatFits)
{
    const std::string huge(8 << 20, 'x');
    const pricelist::ElidedText elided = elideText(huge, evenAdvances(), 1000, 10);
    // (1000 - 10) / 10 = 99 bytes stay of the 8 MiB.
    EXPECT_EQ(elided.length, 99u);
    EXPECT_TRUE(elided.ellipsis);
}

TEST(PageLayout, MeasuringAHugeCellStopsPastTheCap)
{
    EXPECT_EQ(cappedTextWidth("abcW", evenAdvances(), 1000), 60);
    EXPECT_EQ(cappedTextWidth("", evenAdvances(), 0), 0);
    const std::string huge(8 << 20, 'x');
    // The width passes the cap by the byte that crossed it, 101 * 10, so a caller can tell a text
    // that is too wide from one of exactly 1000.
    EXPECT_EQ(cappedTextWidth(huge, evenAdvances(), 1000), 1010);
}

} // namespace
