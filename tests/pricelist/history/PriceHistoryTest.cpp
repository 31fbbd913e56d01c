/*
 * Checks how an article's prices are followed through several dated price lists and how that
 * history reaches the grid, the clipboard, an export and a screen reader. Lists are written as
 * real files into a scratch directory and read back with the shown list into a PriceHistory, which
 * is asked for prices by row of the shown table. SinceColumn turns that history into a percentage,
 * "neu" or nothing for a row, SinceSort orders rows by it, and HistoryColumns offers it to the
 * grid. PriceComparison serves as an independent reference, since a history of two lists has to
 * agree with a comparison of the same two.
 */
#include "pricelist/history/PriceHistory.h"
#include "pricelist/compare/PriceComparison.h"
#include "pricelist/copy/CopyText.h"
#include "pricelist/export/ExportedRows.h"
#include "pricelist/history/HistoryColumns.h"

#include "CaseNames.h"
#include "HistoryLists.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using pricelist::test::PrintTo;

using pricelist::HistoryFile;
using pricelist::HistoryListState;
using pricelist::HistoryPoint;
using pricelist::PriceComparison;
using pricelist::PriceHistory;
using pricelist::PurchasePriceColumn;
using pricelist::SalesPriceColumn;
using pricelist::SinceColumn;
using pricelist::SinceSort;
using pricelist::SortDirection;
using pricelist::test::ListArticle;
using pricelist::test::historyOf;
using pricelist::test::listBytes;
using pricelist::test::olderList;
using pricelist::test::shownList;

using Texts = std::vector<std::optional<std::string>>; // a price per list in date order; none: not held

// Keeps apart the two ways of having no price: an article that a list lacks becomes none, while
// one listed with an empty price becomes an empty string.
Texts pricesOf(const std::vector<HistoryPoint> &points, int column)
{
    Texts texts;
    for (const HistoryPoint &point : points) {
        // Any column other than SalesPriceColumn yields the purchase price.
        const pricelist::HistoryPrice &price = column == SalesPriceColumn ? point.sales : point.purchase;
        texts.push_back(price.held ? std::optional<std::string>(price.text) : std::nullopt);
    }
    return texts;
}

// ---- The keyed history ---------------------------------------------------------------------

// Five lists of one supplier: the shown one of March 2025 and four older ones, chosen out of
// date order.
class KeyedHistory : public testing::Test
{
protected:
    // Row 0 of the shown table holds the captions, so the Schraube is row 1 and the last article
    // row 8. The literal for the Dübel is split in two because the b and e after \xfc would
    // otherwise be read as further hex digits.
    KeyedHistory()
        : shown(shownList(dir, "preise-2025-03.txt",
                          {{"Schraube M4", "A-1", "5,49", "6,53"},
                           {"Mutter M4", "A-2", "0,125", "0,149"},
                           {"D\xfc" "bel 6 mm", "", "1,20"},
                           {"Winkel", "A-4", "2,00"},
                           {"Winkel gro\xdf", "A-4", "3,00"},
                           {"Zange", "A-6", "auf Anfrage"},
                           {"Hammer", "A-7", "9,99"},
                           // Would pair with every older list's captions if they were read as an article.
                           {"Bezeichnung", "Artikelnr.", "1,00"}}))
    {
        // The files come as 01.2024, 07.2023, 07.2024, 01.2023, so a history that merely kept the
        // chosen order would fail the tests on labels and prices. Number A-4 occurs three times in
        // 07.2023 but twice in the shown list, which leaves the 7,77 without a partner.
        const std::vector<HistoryFile> chosen = {
            olderList(dir, "preise-2024-01.txt",
                      {{"Mutter M4", "A-2", "0,13"}, {"D\xfc" "bel 6 mm", "", "1,15"}, {"Winkel", "A-4", "2,00"},
                       {"Zange", "A-6", ""}}),
            olderList(dir, "preise-2023-07.txt",
                      {{"Schraube M4", "A-1", "5,10", "6,07"}, {"Mutter M4", "A-2", "0,125"},
                       // The Bezeichnung of an article with a number is no key of an article without.
                       {"D\xfc" "bel 6 mm", "D-1", "9,00"},
                       {"Winkel", "A-4", "1,95"}, {"Winkel gro\xdf", "A-4", "2,95"}, {"Winkel", "A-4", "7,77"},
                       {"Zange", "A-6", "auf Anfrage"}}),
            olderList(dir, "preise-2024-07.txt", {{"Schraube M4", "A-1", "auf Anfrage", ""}, {"Mutter M4", "A-2", "0,125"}}),
            olderList(dir, "preise-2023-01.txt",
                      {{"Anker", "A-9", "3,00"}, {"Schraube M4", "A-1", "4,95", "5,89"}, {"Mutter M4", "A-2", "0,120"},
                       {"D\xfc" "bel 6 mm", "", "1,10"}, {"Winkel", "A-4", "1,90"}, {"Zange", "A-6", "12,00"}}),
        };
        // The history can be read only once the older files exist, hence the optional that is
        // filled here instead of in the initializer list.
        history.emplace(historyOf(shown, chosen));
    }

    // Declared before the lists because members are built in this order: the directory has to
    // exist when the shown list is written into it, and it is destroyed last.
    testfiles::ScratchDir dir;
    pricelist::test::ShownList shown;
    std::optional<PriceHistory> history;
};

// Both the names and the labels are compared as whole sequences, so a wrong order fails as well as
// a wrong label.
TEST_F(KeyedHistory, ListsInDateOrderWithTheShownOne)
{
    std::vector<std::string> names, labels;
    for (const PriceHistory::List &list : history->lists()) {
        names.push_back(list.name);
        labels.push_back(list.label);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"preise-2023-01.txt", "preise-2023-07.txt", "preise-2024-01.txt",
                                               "preise-2024-07.txt", "preise-2025-03.txt"}));
    EXPECT_EQ(labels, (std::vector<std::string>{"01.2023", "07.2023", "01.2024", "07.2024", "03.2025"}));
    // The shown list takes its place by date like the others; here it is the latest of five and so
    // has index 4.
    EXPECT_EQ(history->shownList(), 4);
    EXPECT_TRUE(history->lists()[4].shown);
    // Anker, Schraube, Mutter, Dübel, Winkel and Zange: the caption line is not counted, and the
    // Anker counts although the shown list lacks it.
    EXPECT_EQ(history->lists()[0].articles, 6);
    EXPECT_TRUE(history->refused().empty());
}

struct RowCase
{
    const char *behaviour;
    // A row of the shown table, counted from 1 because row 0 holds the captions.
    int row;
    Texts purchase; // 01.2023, 07.2023, 01.2024, 07.2024, the shown 03.2025
    std::string since;
};

// Joins the five lists of the fixture with a parameter, so the files are written and read anew for
// each case.
class KeyedRows : public KeyedHistory, public testing::WithParamInterface<RowCase> { };

// Checks the paired prices and the "seit" text together, as the second follows from the first:
// 4,95 to 5,49 is 0,54 / 4,95 = 10,909 percent, shown as +10,9 %.
TEST_P(KeyedRows, PairsEachListsArticle)
{
    const RowCase &c = GetParam();
    EXPECT_EQ(pricesOf(history->points(shown.table, c.row), PurchasePriceColumn), c.purchase);
    const std::optional<SinceColumn> since = SinceColumn::make(*history, shown.table);
    // An assertion that ends the test, because the next line dereferences the optional.
    ASSERT_TRUE(since.has_value());
    EXPECT_EQ(since->text(c.row), c.since);
}

const std::nullopt_t Missing = std::nullopt;

// Repeated numbers pair by their order of occurrence. The first A-4 goes 1,90, 1,95, 2,00, while
// the second finds a partner only in 07.2023, where 2,95 is the second A-4. Its change is
// therefore counted from there: 0,05 / 2,95 gives +1,7 %.
INSTANTIATE_TEST_SUITE_P(
    PriceHistory, KeyedRows,
    testing::Values(
        RowCase{"MissingInOneListAndOnRequestInAnother", 1, {"4,95", "5,10", Missing, "auf Anfrage", "5,49"}, "+10,9 %"},
        RowCase{"ThreeDecimalsAsWritten", 2, {"0,120", "0,125", "0,13", "0,125", "0,125"}, "+4,2 %"},
        RowCase{"WithoutNumberByBezeichnung", 3, {"1,10", Missing, "1,15", Missing, "1,20"}, "+9,1 %"},
        RowCase{"FirstOfARepeatedNumberWithTheFirst", 4, {"1,90", "1,95", "2,00", Missing, "2,00"}, "+5,3 %"},
        RowCase{"SecondOfARepeatedNumberWithTheSecond", 5, {Missing, "2,95", Missing, Missing, "3,00"}, "+1,7 %"},
        RowCase{"ShownPriceNoAmountGivesNoPercent", 6, {"12,00", "auf Anfrage", "", Missing, "auf Anfrage"}, ""},
        RowCase{"OnlyInTheShownListIsNew", 7, {Missing, Missing, Missing, Missing, "9,99"}, "neu"},
        RowCase{"CaptionLinesAreNoArticles", 8, {Missing, Missing, Missing, Missing, "1,00"}, "neu"}),
    pricelist::test::CaseName());

// Schraube M4 has an empty sales price in 07.2024 and is not in the list of 01.2024 at all; the
// expected texts tell the two apart.
TEST_F(KeyedHistory, SalesPricesBesideThePurchasePrices)
{
    EXPECT_EQ(pricesOf(history->points(shown.table, 1), SalesPriceColumn),
              (Texts{"5,89", "6,07", Missing, "", "6,53"}));
    // The arguments are the row of the shown table, the index of the list in date order and the
    // column. Equality with a freshly encoded amount shows that the price is stored as a number
    // and not as a pooled text.
    EXPECT_EQ(history->stored(1, 0, SalesPriceColumn), *pricelist::StoredPrice::amount("5,89"));
    EXPECT_FALSE(history->stored(1, 2, SalesPriceColumn).held());
}

// The caption row, a row past the end and a negative row all give an empty result, so a caller may
// pass a row without checking it first.
TEST_F(KeyedHistory, RowsWithoutArticleHaveNoPoints)
{
    EXPECT_TRUE(history->points(shown.table, 0).empty()) << "the captions";
    EXPECT_TRUE(history->points(shown.table, 99).empty());
    EXPECT_TRUE(history->points(shown.table, -1).empty());
}

TEST_F(KeyedHistory, PointsCarryLabelNameAndAmount)
{
    const std::vector<HistoryPoint> points = history->points(shown.table, 1);
    // The elements are indexed below, so a wrong size has to end the test here.
    ASSERT_EQ(points.size(), 5u);
    EXPECT_EQ(points[1].label, "07.2023");
    EXPECT_EQ(points[1].name, "preise-2023-07.txt");
    EXPECT_EQ(points[1].list, 1);
    // With value_or a missing amount becomes 0 and fails the comparison, where reading an empty
    // optional would be undefined or throw.
    EXPECT_DOUBLE_EQ(points[1].purchase.amount.value_or(0), 5.10);
    EXPECT_FALSE(points[3].purchase.amount.has_value()) << "auf Anfrage";
    EXPECT_DOUBLE_EQ(points[4].purchase.amount.value_or(0), 5.49);
}

// Four kinds of point read differently: an amount gets a euro sign, other text stands as written,
// an empty price is "ohne Preis" and an article not in the list is "fehlt". The sales prices
// follow after "VK:".
TEST_F(KeyedHistory, DescribedForScreenReaders)
{
    EXPECT_EQ(pricelist::historyDescription(history->points(shown.table, 1)),
              "01.2023: 4,95 \x80; 07.2023: 5,10 \x80; 01.2024: fehlt; 07.2024: auf Anfrage; 03.2025: 5,49 \x80. "
              "VK: 01.2023: 5,89 \x80; 07.2023: 6,07 \x80; 01.2024: fehlt; 07.2024: ohne Preis; 03.2025: 6,53 \x80");
    // Without points both halves are empty, and what remains is the fixed text between them.
    EXPECT_EQ(pricelist::historyDescription(history->points(shown.table, 0)), ". VK: ");
}

// The five points shrink to three steps: the missing list and the one without an amount drop out,
// whether the price there is "auf Anfrage" or empty.
TEST_F(KeyedHistory, StepsOfTheCopiedHistoryAreTheAmounts)
{
    const std::vector<HistoryPoint> points = history->points(shown.table, 1);
    EXPECT_EQ(pricelist::priceSteps(points, PurchasePriceColumn), (std::vector<std::string>{"4,95", "5,10", "5,49"}));
    EXPECT_EQ(pricelist::priceSteps(points, SalesPriceColumn), (std::vector<std::string>{"5,89", "6,07", "6,53"}));
}

// ---- "seit" --------------------------------------------------------------------------------

struct SinceCase
{
    const char *behaviour;
    // The position sets the month, so the entry at index 2 becomes the list of 03.2023. The file
    // name has room for one digit, which limits a case to nine lists.
    Texts older; // Einkaufspreise of lists of 01.2023, 07.2023, ...; none: not in that list
    std::string shown;
    std::string since;
};

class SinceCases : public testing::TestWithParam<SinceCase> { };

// Builds one file per entry of the case, all of them older than the shown list, and compares the
// text for the single shown article in row 1.
TEST_P(SinceCases, ChangeSinceTheEarliestAmount)
{
    const SinceCase &c = GetParam();
    const testfiles::ScratchDir dir;
    const pricelist::test::ShownList shown = shownList(dir, "preise-2025-03.txt", {{"Schraube", "A-1", c.shown}});
    std::vector<HistoryFile> older;
    for (std::size_t i = 0; i < c.older.size(); ++i) {
        // The Mutter keeps a list without the Schraube from being empty. A list with no article at
        // all would be refused, and the case would then test fewer lists than it names.
        std::vector<ListArticle> articles = {{"Mutter", "A-2", "1,00"}};
        if (c.older[i])
            articles.push_back({"Schraube", "A-1", *c.older[i]});
        older.push_back(olderList(dir, "preise-2023-0" + std::to_string(i + 1) + ".txt", articles));
    }
    const PriceHistory history = historyOf(shown, older);
    const std::optional<SinceColumn> since = SinceColumn::make(history, shown.table);
    ASSERT_TRUE(since.has_value());
    EXPECT_EQ(since->text(1), c.since);
    // Row 0 gives the plain caption; the month is added to it only in the grid's column.
    EXPECT_EQ(since->text(0), "seit");

    // With one older list, "seit" says what the comparison's "Änderung" says of the price.
    if (older.size() == 1) {
        const PriceComparison comparison =
            *PriceComparison::compare(shown.table, pricelist::test::loadedTable(testfiles::readBytes(older[0].path)));
        // Covers just the rows for which the comparison has a percentage, so the rows without one
        // rest on the expected text above.
        for (const PriceComparison::Percent &percent : comparison.percents())
            EXPECT_EQ(since->tenths(percent.gridRow), percent.tenths);
        // A row that the comparison calls added must be "neu" here, and the other way round.
        EXPECT_EQ(comparison.change(1) == pricelist::Change::Added, since->kind(1) == SinceColumn::Kind::New);
    }
}

// The change is divided by the size of the old amount and rounded to tenths of a percent, halves
// away from zero. From 100 to 100,05 is 0,05 percent and becomes +0,1 %, while 100,0499 stays at
// 0,0 %. From -10 to -5 is 5 / 10, a rise of 50 percent. The earliest list with an amount is the
// base: "auf Anfrage" is passed over, but a zero is an amount, so it remains the base and gives no
// percentage even when a later list has 10.
INSTANTIATE_TEST_SUITE_P(
    PriceHistory, SinceCases,
    testing::Values(
        SinceCase{"Rise", {"10"}, "10,53", "+5,3 %"},
        SinceCase{"Fall", {"11"}, "10", "-9,1 %"},
        SinceCase{"HalfATenthRoundsUpAwayFromZero", {"100"}, "100,05", "+0,1 %"},
        SinceCase{"HalfATenthRoundsDownAwayFromZero", {"100"}, "99,95", "-0,1 %"},
        SinceCase{"JustBelowHalfATenthIsNoChange", {"100"}, "100,0499", "0,0 %"},
        SinceCase{"SameAmountWrittenOtherwise", {"5,00"}, "5", "0,0 %"},
        SinceCase{"ThreeDecimals", {"0,125"}, "0,130", "+4,0 %"},
        SinceCase{"ThousandsDots", {"1.234,50"}, "1.296,23", "+5,0 %"},
        SinceCase{"NegativeOldAmountDividesByItsSize", {"-10"}, "-5", "+50,0 %"},
        SinceCase{"OldTextWithEuroSignIsAnAmount", {"\x80 1.000"}, "1.100,00", "+10,0 %"},
        SinceCase{"NewTextWithEuroSignIsAnAmount", {"1.000"}, "1.100,00 \x80", "+10,0 %"},
        SinceCase{"OldZeroGivesNone", {"0"}, "5", ""},
        SinceCase{"OldOnRequestIsHeldButGivesNone", {"auf Anfrage"}, "5", ""},
        SinceCase{"OldEmptyIsHeldButGivesNone", {""}, "5", ""},
        SinceCase{"OldDecimalPointIsNoAmount", {"0.99"}, "1,05", ""},
        SinceCase{"ShownOnRequest", {"5"}, "auf Anfrage", ""},
        SinceCase{"BeyondFifteenDigits", {"1.234.567.890.123,45"}, "1.234.567.890.123,456", ""},
        SinceCase{"InNoOlderList", {Missing, Missing}, "5", "neu"},
        SinceCase{"NoOlderListAtAll", {}, "5", "neu"},
        SinceCase{"EarliestAmountNotTheLast", {"10", "20", "30"}, "11", "+10,0 %"},
        SinceCase{"EarliestListsWithoutAmountPassedOver", {"auf Anfrage", Missing, "10"}, "11", "+10,0 %"},
        SinceCase{"EarliestAmountZeroGivesNone", {"0", "10"}, "11", ""}),
    pricelist::test::CaseName());

// ---- The grid's columns "Verlauf" and "seit" -----------------------------------------------

TEST_F(KeyedHistory, GridColumnsShowTheChangeSinceAndTheTrend)
{
    using pricelist::ChangeMark;
    // Takes the table out of the fixture, as the columns, the copy and the export share it from
    // here on. Neither shown.table nor the fixture's history, which is moved next, may be read
    // afterwards.
    const auto table = std::make_shared<const pricelist::PriceTable>(std::move(shown.table));
    const auto columns = std::make_shared<const pricelist::HistoryColumns>(
        std::make_shared<const PriceHistory>(std::move(*history)), *table);
    ASSERT_TRUE(columns->complete());
    EXPECT_EQ(columns->addedCell(pricelist::TrendColumn, 0), "Verlauf");
    // The caption names the earliest list of the whole history. Row 5 is first held in 07.2023 and
    // still stands under this caption.
    EXPECT_EQ(columns->addedCell(pricelist::SinceChangeColumn, 0), "seit 01.2023");

    struct Row
    {
        int row;
        std::string since;
        ChangeMark mark;
    };
    // These rows cover a rise, a text without an amount and a new article; a fall and an unchanged
    // price have their own test below.
    for (const Row &row : {Row{1, "+10,9 %", ChangeMark::Rise}, // 4,95 in 01.2023
                           Row{2, "+4,2 %", ChangeMark::Rise},  // 0,120 in 01.2023 to 0,125
                           Row{5, "+1,7 %", ChangeMark::Rise},  // first held in 07.2023
                           Row{6, "", ChangeMark::None},        // "auf Anfrage" now
                           Row{7, "neu", ChangeMark::Other}}) {
        EXPECT_EQ(columns->addedCell(pricelist::SinceChangeColumn, row.row), row.since) << "row " << row.row;
        EXPECT_EQ(columns->mark(row.row), row.mark) << "row " << row.row;
        // The trend cell is empty as text, and its numbers come from trend() instead.
        EXPECT_EQ(columns->addedCell(pricelist::TrendColumn, row.row), "") << "a picture, no text";
    }
    // The Schraube is missing in 01.2024 and "auf Anfrage" in 07.2024: the line breaks twice.
    EXPECT_EQ(columns->trend(*table, 1),
              (std::vector<std::optional<double>>{4.95, 5.10, std::nullopt, std::nullopt, 5.49}));
    EXPECT_TRUE(columns->trend(*table, 0).empty());
    // The row count is one past the last row, since the rows start at 0 with the captions.
    EXPECT_TRUE(columns->trend(*table, table->rowCount()).empty());

    // Copied and exported, "seit" follows the six columns; "Verlauf" has no text to give.
    std::istringstream copied(pricelist::copiedText(*table, *columns, {1, 7}));
    std::vector<std::string> lines;
    for (std::string line; std::getline(copied, line);)
        lines.push_back(line);
    // The caption line comes first although only rows 1 and 7 were asked for, which makes three
    // lines.
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_TRUE(lines[0].ends_with("\tseit 01.2023")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("Schraube M4\t") && lines[1].ends_with("\t+10,9 %")) << lines[1];
    EXPECT_TRUE(lines[2].ends_with("\tneu")) << lines[2];
    // Six tabs separate seven cells: the six columns of the table and "seit". An eighth cell for
    // "Verlauf" would show up here as a seventh tab.
    for (const std::string &line : lines)
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 6) << line;

    // The export numbers its rows by the selection: row 0 holds the captions, row 1 is table row 1
    // and row 2 is table row 7.
    const pricelist::ExportedRows exported(table, nullptr, {1, 7}, columns);
    EXPECT_EQ(exported.columnCount(), 7);
    EXPECT_EQ(exported.cell(6, 0), "seit 01.2023");
    EXPECT_EQ(exported.cell(6, 1), "+10,9 %");
    // Column 6 is the added one and has a kind of its own, while column 4 remains a price.
    EXPECT_EQ(exported.kind(6), pricelist::ExportedColumn::Change);
    EXPECT_EQ(exported.kind(4), pricelist::ExportedColumn::Price);
    EXPECT_EQ(exported.mark(1), ChangeMark::Rise);
}

// From 5,00 to 4,00 is -1 / 5, so -20,0 % and a fall. An unchanged price says "0,0 %" but has the
// same mark as a row without any percentage, so the mark alone cannot tell those two apart.
TEST(HistoryColumns, FallAndNoChangeAreMarkedAsInAComparison)
{
    const testfiles::ScratchDir dir;
    const pricelist::test::ShownList shown =
        shownList(dir, "preise-2024-01.txt", {{"Kabel", "K-1", "4,00"}, {"Stecker", "S-1", "2,50"}});
    const HistoryFile older = olderList(dir, "preise-2023-01.txt", {{"Kabel", "K-1", "5,00"}, {"Stecker", "S-1", "2,50"}});
    const pricelist::HistoryColumns columns(std::make_shared<const PriceHistory>(historyOf(shown, {older})), shown.table);
    EXPECT_EQ(columns.addedCell(pricelist::SinceChangeColumn, 1), "-20,0 %");
    EXPECT_EQ(columns.mark(1), pricelist::ChangeMark::Fall);
    EXPECT_EQ(columns.addedCell(pricelist::SinceChangeColumn, 2), "0,0 %");
    EXPECT_EQ(columns.mark(2), pricelist::ChangeMark::None);

    // With no older list the shown one is also the earliest, and the caption names its month.
    const pricelist::HistoryColumns alone(std::make_shared<const PriceHistory>(historyOf(shown, {})), shown.table);
    EXPECT_EQ(alone.addedCell(pricelist::SinceChangeColumn, 0), "seit 01.2024") << "only the shown list";
}

// Being the shown list does not make it the latest. With 8 in 2023, 10 shown for 2024 and 20 in
// 2025, the change runs from 8 to 10, which is +25,0 %, and the later 20 plays no part.
TEST(Since, ListsDatedAfterTheShownOneCountByDate)
{
    const testfiles::ScratchDir dir;
    const pricelist::test::ShownList shown = shownList(dir, "preise-2024-01.txt", {{"Schraube", "A-1", "10"}});
    const std::vector<HistoryFile> lists = {olderList(dir, "preise-2025-01.txt", {{"Schraube", "A-1", "20"}}),
                                            olderList(dir, "preise-2023-01.txt", {{"Schraube", "A-1", "8"}})};
    const PriceHistory history = historyOf(shown, lists);
    // One list is dated before the shown one and one after it, which puts it in the middle.
    EXPECT_EQ(history.shownList(), 1);
    EXPECT_EQ(SinceColumn::make(history, shown.table)->text(1), "+25,0 %");

    // The article is also in the later list, so it is not "neu"; yet no earlier amount exists to
    // count from, and the text stays empty.
    const PriceHistory laterOnly = historyOf(shown, {lists[0]});
    EXPECT_EQ(SinceColumn::make(laterOnly, shown.table)->text(1), "") << "the shown list is the earliest";
}

TEST(SinceSort, PercentagesByValueThenNewThenEmpty)
{
    const testfiles::ScratchDir dir;
    // Rows: 1 +10 %, 2 neu, 3 -5 %, 4 empty, 5 +10 %, 6 0,0 %, 7 neu
    const pricelist::test::ShownList shown =
        shownList(dir, "preise-2025-03.txt",
                  {{"a", "A-1", "11"}, {"b", "A-2", "1"}, {"c", "A-3", "9,50"}, {"d", "A-4", "auf Anfrage"},
                   {"e", "A-5", "22"}, {"f", "A-6", "3"}, {"g", "A-7", "1"}});
    // A-2 and A-7 are absent from the older list and so become new; the other rows pair by number.
    const PriceHistory history = historyOf(
        shown, {olderList(dir, "preise-2024-01.txt",
                          {{"a", "A-1", "10"}, {"c", "A-3", "10"}, {"d", "A-4", "4"}, {"e", "A-5", "20"}, {"f", "A-6", "3"}})});
    const SinceColumn since = *SinceColumn::make(history, shown.table);
    const SinceSort sort(since);
    ASSERT_TRUE(sort.complete());
    // Equal percentages keep the order of the file: rows 1 and 5, both +10 %, stay 1, 5.
    EXPECT_EQ(sort.rows(SortDirection::Ascending), (std::vector<int>{3, 6, 1, 5, 2, 7, 4}));
    // Descending is not the ascending order reversed: 1 still precedes 5, and the new and the
    // empty rows keep their places at the end.
    EXPECT_EQ(sort.rows(SortDirection::Descending), (std::vector<int>{1, 5, 6, 3, 2, 7, 4}));
    EXPECT_EQ(sort.rows(SortDirection::FileOrder), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));

    std::stop_source stop;
    stop.request_stop();
    // The stop is requested before the sort begins, so it has to come out incomplete.
    EXPECT_FALSE(SinceSort(since, stop.get_token()).complete());
}

// Percentages over many orders of magnitude, both signs and many ties, against a plain stable
// sort of the same rows.
TEST(SinceSort, AgreesWithAPlainSort)
{
    // A fixed seed gives the same numbers on each run, so a failure can be repeated.
    std::mt19937 random(815);
    // So few prices over 400 rows make many equal percentages. "1" and "1,00" are the same amount
    // written differently, and "auf Anfrage" or an old "0" leads to an empty row.
    const std::vector<std::string> prices = {"0,01", "0,02", "1", "1,00", "9,99", "10", "1.000,00",
                                             "123.456,78", "-5", "-0,5", "auf Anfrage", "0"};
    std::vector<ListArticle> shownArticles, olderArticles;
    for (int i = 0; i < 400; ++i) {
        // The articles all have the same name, so the unique number is what pairs them.
        const std::string number = "N-" + std::to_string(i);
        shownArticles.push_back({"a", number, prices[random() % prices.size()]});
        // About one article in eight is left out of the older list and becomes "neu".
        if (random() % 8 != 0)
            olderArticles.push_back({"a", number, prices[random() % prices.size()]});
    }
    const testfiles::ScratchDir dir;
    const pricelist::test::ShownList shown = shownList(dir, "preise-2025-03.txt", shownArticles);
    const PriceHistory history = historyOf(shown, {olderList(dir, "preise-2024-01.txt", olderArticles)});
    const SinceColumn since = *SinceColumn::make(history, shown.table);

    std::vector<int> percentRows, newRows, emptyRows;
    // Walks the rows in file order from 1, which leaves each of the three groups in file order
    // too.
    for (int row = 1; row < since.rowCount(); ++row) {
        switch (since.kind(row)) {
        case SinceColumn::Kind::Percent: percentRows.push_back(row); break;
        case SinceColumn::Kind::New: newRows.push_back(row); break;
        case SinceColumn::Kind::Empty: emptyRows.push_back(row); break;
        }
    }
    // Guards against a test that passes because hardly any row had a percentage to sort.
    ASSERT_GT(percentRows.size(), 100u);
    const auto expected = [&](bool descending) {
        std::vector<int> rows = percentRows;
        // Descending turns the comparison round and not the result, because reversing a stable
        // sort would also reverse the ties.
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
            return descending ? since.tenths(a) > since.tenths(b) : since.tenths(a) < since.tenths(b);
        });
        rows.insert(rows.end(), newRows.begin(), newRows.end());
        rows.insert(rows.end(), emptyRows.begin(), emptyRows.end());
        return rows;
    };
    const SinceSort sort(since);
    EXPECT_EQ(sort.rows(SortDirection::Ascending), expected(false));
    EXPECT_EQ(sort.rows(SortDirection::Descending), expected(true));
}

// ---- Lists left out ------------------------------------------------------------------------

TEST(PriceHistory, ListsLeftOutAndWhy)
{
    const testfiles::ScratchDir dir;
    const pricelist::test::ShownList shown = shownList(dir, "preise-2025-03.txt", {{"Schraube", "A-1", "5"}});
    const std::string link = dir.path("verweis-2022-01.txt");
    // A hard link is a second path to the very same file, with another name and another date. It
    // must still be recognised as the shown list, which a comparison of paths or names would miss.
    ASSERT_EQ(::link(shown.file.path.c_str(), link.c_str()), 0);
    const HistoryFile good = olderList(dir, "preise-2024-01.txt", {{"Schraube", "A-1", "4"}});
    // Holds one file that is missing, a folder, two files without an article, the shown file under
    // both its paths and one good list given twice.
    const std::vector<HistoryFile> chosen = {
        HistoryFile{dir.path("fehlt-2023-01.txt"), "fehlt-2023-01.txt", {2023, 1, 1}},
        HistoryFile{dir.folder(), "ordner", {2023, 1, 1}},
        HistoryFile{dir.file("leer-2023-01.txt", listBytes({})), "leer-2023-01.txt", {2023, 1, 1}},
        HistoryFile{dir.file("nichts-2023-01.txt", "\r\n,kein Artikel,\r\n\r\n"), "nichts-2023-01.txt", {2023, 1, 1}},
        shown.file,
        HistoryFile{link, "verweis-2022-01.txt", {2022, 1, 1}},
        good,
        good,
    };
    const PriceHistory history = historyOf(shown, chosen);
    std::vector<std::pair<std::string, HistoryListState>> refused;
    for (const PriceHistory::Refused &list : history.refused())
        refused.emplace_back(list.name, list.state);
    // The refusals keep the order of choosing. Of the list given twice only the second mention is
    // refused, and the first goes into the history.
    EXPECT_EQ(refused, (std::vector<std::pair<std::string, HistoryListState>>{
                           {"fehlt-2023-01.txt", HistoryListState::CannotOpen},
                           {"ordner", HistoryListState::CannotOpen},
                           {"leer-2023-01.txt", HistoryListState::NoArticles},
                           {"nichts-2023-01.txt", HistoryListState::NoArticles},
                           {"preise-2025-03.txt", HistoryListState::SameAsShown},
                           {"verweis-2022-01.txt", HistoryListState::SameAsShown},
                           {"preise-2024-01.txt", HistoryListState::ChosenTwice},
                       }));
    // What remains is the good list and the shown one, so eight choices add a single list.
    ASSERT_EQ(history.lists().size(), 2u);
    EXPECT_EQ(history.lists()[0].name, "preise-2024-01.txt");
    EXPECT_EQ(pricesOf(history.points(shown.table, 1), PurchasePriceColumn), (Texts{"4", "5"}));
}

// A history without older lists is valid: it has one list, one point per article, and each article
// counts as new.
TEST(PriceHistory, OnlyTheShownList)
{
    const testfiles::ScratchDir dir;
    const pricelist::test::ShownList shown = shownList(dir, "preise-2025-03.txt", {{"Schraube", "A-1", "5"}});
    const PriceHistory history = historyOf(shown, {});
    ASSERT_EQ(history.lists().size(), 1u);
    EXPECT_EQ(pricesOf(history.points(shown.table, 1), PurchasePriceColumn), (Texts{"5"}));
    EXPECT_EQ(SinceColumn::make(history, shown.table)->text(1), "neu");
}

// Two lists of March 2025 would share the label 03.2025, so the labels name the day. This applies
// to the list of July 2024 as well, although its month is unique; its file name has no day, and it
// is labelled with the first.
TEST(PriceHistory, SameMonthTwiceLabelsEveryListByDay)
{
    const testfiles::ScratchDir dir;
    const pricelist::test::ShownList shown = shownList(dir, "preise-2025-03-20.txt", {{"Schraube", "A-1", "5"}});
    const PriceHistory history = historyOf(shown, {olderList(dir, "preise-2025-03-01.txt", {{"Schraube", "A-1", "4"}}),
                                                   olderList(dir, "preise-2024-07.txt", {{"Schraube", "A-1", "3"}})});
    std::vector<std::string> labels;
    for (const PriceHistory::List &list : history.lists())
        labels.push_back(list.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"01.07.2024", "01.03.2025", "20.03.2025"}));
}

// ---- Stopping and progress -----------------------------------------------------------------

std::vector<ListArticle> manyArticles(int count)
{
    std::vector<ListArticle> articles;
    // The numbers are unique, so an article pairs with the one of the same index in another list
    // made here.
    for (int i = 0; i < count; ++i)
        articles.push_back({"Artikel", "N-" + std::to_string(i), std::to_string(i % 97) + ",50"});
    return articles;
}

// Progress covers the older lists alone; neither the lines nor the bytes of the shown list, which
// is already loaded, are counted.
TEST(PriceHistory, CountsLinesAndBytes)
{
    const testfiles::ScratchDir dir;
    const pricelist::test::ShownList shown = shownList(dir, "preise-2025-03.txt", manyArticles(100));
    const std::vector<HistoryFile> older = {olderList(dir, "preise-2024-01.txt", manyArticles(10000)),
                                            olderList(dir, "preise-2023-01.txt", manyArticles(5000))};
    const long long bytes = static_cast<long long>(testfiles::readBytes(older[0].path).size()
                                                   + testfiles::readBytes(older[1].path).size());
    pricelist::HistoryProgress progress;
    // Atomic, so that counting stays free of a data race even if a report comes from another
    // thread.
    std::atomic<int> reports{0};
    const std::optional<PriceHistory> history =
        PriceHistory::read(shown.table, shown.file, older, {}, &progress, [&reports] { ++reports; });
    ASSERT_TRUE(history.has_value());
    // Each file has one line more than it has articles, the captions, so 10000 articles count as
    // 10001 lines.
    EXPECT_EQ(progress.lines.load(), 10001 + 5001);
    EXPECT_EQ(progress.bytes.load(), bytes);
    EXPECT_EQ(progress.totalBytes.load(), bytes);
    EXPECT_EQ(progress.listsDone.load(), 2);
    // Only a lower bound, because the number of reports within a list is left open.
    EXPECT_GE(reports.load(), 2) << "at least the end of each list";
}

TEST(PriceHistory, StopsWhenAsked)
{
    const testfiles::ScratchDir dir;
    const pricelist::test::ShownList shown = shownList(dir, "preise-2025-03.txt", manyArticles(100));
    // The list is far longer than the 10000 lines allowed below, so reading it to the end would be
    // noticed.
    const std::vector<HistoryFile> older = {olderList(dir, "preise-2024-01.txt", manyArticles(50000))};

    std::stop_source before;
    before.request_stop();
    // A stopped reading gives no history at all, not one with the lists read so far.
    EXPECT_FALSE(PriceHistory::read(shown.table, shown.file, older, before.get_token()).has_value());

    // Asked at the first report, the reading gives up within a few thousand lines.
    std::stop_source during;
    pricelist::HistoryProgress progress;
    EXPECT_FALSE(PriceHistory::read(shown.table, shown.file, older, during.get_token(), &progress,
                                    [&during] { during.request_stop(); })
                     .has_value());
    // The progress lives outside the call, so it still tells how far the reading came after the
    // history was given up.
    EXPECT_LT(progress.lines.load(), 10000);
}

// ---- Agreement with the comparison ---------------------------------------------------------

// For random small pairs of lists, the history of the two says of each shown row what the
// comparison of the two says: the same percent, the same "neu", and the older list's prices as
// the comparison's older table holds them.
TEST(PriceHistory, AgreesWithTheComparisonOfTwoLists)
{
    std::mt19937 random(4711);
    // Few numbers and names make repeated keys likely. The empty number stands twice to make
    // articles without one more common, and "A-1" is also a name, so a name mistaken for a number
    // would show.
    const std::vector<std::string> numbers = {"A-1", "A-2", "A-3", "a-1", "A,4", "", ""};
    const std::vector<std::string> names = {"Schraube", "Mutter", "A-1", "D\xfc" "bel"};
    const std::vector<std::string> prices = {"4,95",  "5",     "5,00", "auf Anfrage", "",      "0",    "0,125",
                                             "0,13",  "1.234,50", "0.99", "-3",       "100,05", "100", "\x80 7",
                                             "99,95", "1.000"};
    const auto pick = [&random](const std::vector<std::string> &from) { return from[random() % from.size()]; };
    const auto randomList = [&] {
        std::vector<ListArticle> articles(random() % 9);
        // The values in braces are evaluated from left to right, so the sequence of random numbers
        // reaches the fields in a fixed order.
        for (ListArticle &article : articles)
            article = {pick(names), pick(numbers), pick(prices), pick(prices)};
        return articles;
    };
    for (int round = 0; round < 300; ++round) {
        // A new directory for each round, because the file names are the same every time.
        const testfiles::ScratchDir dir;
        const pricelist::test::ShownList shown = shownList(dir, "preise-2024-07.txt", randomList());
        const HistoryFile older = olderList(dir, "preise-2024-01.txt", randomList());
        const pricelist::PriceTable olderTable = pricelist::test::loadedTable(testfiles::readBytes(older.path));
        const PriceComparison comparison = *PriceComparison::compare(shown.table, olderTable);
        // The last argument alternates between 1 and 2, and the result has to agree with the
        // comparison for both.
        const PriceHistory history = historyOf(shown, {older}, 1 + round % 2);
        const SinceColumn since = *SinceColumn::make(history, shown.table);
        if (history.lists().size() < 2)
            continue; // the older list has no article: it is left out
        for (int row = 1; row < comparison.newerRowCount(); ++row) {
            SCOPED_TRACE("round " + std::to_string(round) + ", row " + std::to_string(row));
            // Row 0 holds the captions and can be no partner, so 0 means that the older list lacks
            // the article.
            const int olderRow = comparison.olderRow(row);
            ASSERT_EQ(since.kind(row) == SinceColumn::Kind::New, comparison.change(row) == pricelist::Change::Added);
            const std::vector<HistoryPoint> points = history.points(shown.table, row);
            // Index 0 is the older list and index 1 the shown one, as the dates put them.
            ASSERT_EQ(points.size(), 2u);
            ASSERT_EQ(points[0].purchase.held, olderRow != 0);
            // Without a partner there is no older price or percentage to compare; that the row is
            // "neu" has been checked already.
            if (olderRow == 0)
                continue;
            const auto shownAsListed = [](std::string_view cell) {
                return std::string(cell.ends_with(pricelist::EuroSuffix) ? cell.substr(0, cell.size() - 3) : cell);
            };
            EXPECT_EQ(points[0].purchase.text, shownAsListed(olderTable.cell(PurchasePriceColumn, olderRow)));
            EXPECT_EQ(points[0].sales.text, shownAsListed(olderTable.cell(SalesPriceColumn, olderRow)));
            // Computed straight from the two cells, newer first, as a reference that passes
            // through neither the history nor the comparison.
            const std::optional<std::int64_t> percent = pricelist::percentChangeTenths(
                shown.table.cell(PurchasePriceColumn, row), olderTable.cell(PurchasePriceColumn, olderRow));
            if (percent) {
                EXPECT_EQ(since.tenths(row), *percent);
            } else {
                // The article is in both lists but has no percentage, for example with an old
                // price of 0 or "auf Anfrage"; this must be empty and not "neu".
                EXPECT_EQ(since.kind(row), SinceColumn::Kind::Empty);
            }
            const pricelist::Change change = comparison.change(row);
            // The texts are compared only for a price change, the case in which both columns state
            // a percentage.
            if (change == pricelist::Change::PriceUp || change == pricelist::Change::PriceDown) {
                EXPECT_EQ(comparison.changeText(row), since.text(row));
            }
        }
    }
}

} // namespace
