/*
 * Checks the comparison of two price lists from pairing the rows to what the user sees, sorts,
 * finds and copies. The tests build small tables with listOf, pair them through compared, and read
 * the result by grid row: row 0 holds the captions, then come the newer list's rows, then the
 * articles gone from the older list. Tables of cases cover the change texts, the pairing and the
 * percent arithmetic. Later tests append the gone rows to the newer table, which must happen after
 * the comparison, and combine its row numbers with sorting and searching.
 */
#include "pricelist/copy/CopyText.h"
#include "pricelist/compare/PriceComparison.h"
#include "pricelist/find/RowSearch.h"
#include "pricelist/sort/RowSets.h"

#include "TableRows.h"
#include "CaseNames.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using pricelist::test::PrintTo;

using pricelist::Change;
using pricelist::ChangeCounts;
using pricelist::ChangeMark;
using pricelist::PriceComparison;
using pricelist::PriceTable;
using pricelist::RowTexts;
using pricelist::SortDirection;

// A list as the loader leaves it: the captions, then the given articles.
PriceTable listOf(const std::vector<RowTexts> &articles)
{
    // Row 0 belongs to the captions, so articles start at 1 and the counter ends as the row count:
    // two articles give 3, none gives 1.
    PriceTable table;
    table.setRow(0, pricelist::test::Captions);
    int row = 1;
    for (const RowTexts &texts : articles)
        table.setRow(row++, texts);
    table.setRowCount(row);
    return table;
}

PriceComparison compared(const PriceTable &newer, const PriceTable &older)
{
    // The result is optional because a comparison can be stopped. No stop token is passed here, so
    // a missing value is reported as a failure of the calling test.
    std::optional<PriceComparison> comparison = PriceComparison::compare(newer, older);
    EXPECT_TRUE(comparison.has_value());
    return std::move(*comparison);
}

// One article, its prices as the grid shows them.
RowTexts article(const char *number, const char *purchase, const char *sales = "9,99 \x80 ",
                 const char *name = "Schraube M4", const char *description = "verzinkt", const char *note = "")
{
    // The parameters come in the order in which cases vary them, not in column order: the number
    // and the prices first, while the cells start with name and number and end with the two
    // prices.
    return {name, number, description, note, purchase, sales};
}

// What the two added columns show for one row. The defaulted comparison lets whole vectors of rows
// be checked at once, and the stream operator below makes a failed check readable.
struct Shown
{
    std::string change;
    std::string previous;
    bool operator==(const Shown &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Shown &shown)
{
    return out << '"' << shown.change << "\" / \"" << shown.previous << '"';
}

// Leaves out the captions and runs to the comparison's own row count, so gone articles appear
// behind the newer rows even though neither table was changed.
std::vector<Shown> shownRows(const PriceComparison &comparison)
{
    std::vector<Shown> rows;
    for (int row = 1; row < comparison.rowCount(); ++row)
        rows.push_back({std::string(comparison.changeText(row)), std::string(comparison.previousPrice(row))});
    return rows;
}

// This order, new, dearer, cheaper, otherwise changed, gone, is shared by RuleCase::counts and by
// the marks tallied in SaysWhatChanged. A change to one must be made in all three.
std::array<long long, 5> countsOf(const ChangeCounts &counts)
{
    return {counts.added, counts.dearer, counts.cheaper, counts.otherwise, counts.removed};
}

struct RuleCase
{
    const char *behaviour;
    // Articles without the captions, which listOf puts in front; an empty vector therefore stands
    // for a list of captions alone.
    std::vector<RowTexts> newer;
    std::vector<RowTexts> older;
    std::vector<Shown> rows; // grid rows 1, 2, ...: "Änderung" and "Vorher"
    std::array<long long, 5> counts; // neu, teurer, billiger, sonst geändert, entfallen
};

class Rules : public testing::TestWithParam<RuleCase> { };

TEST_P(Rules, SaysWhatChanged)
{
    const RuleCase &c = GetParam();
    const PriceComparison comparison = compared(listOf(c.newer), listOf(c.older));
    EXPECT_EQ(shownRows(comparison), c.rows);
    EXPECT_EQ(countsOf(comparison.counts()), c.counts);
    // The marks and counts agree: red and green are the dearer and cheaper rows.
    std::array<long long, 5> marks{};
    for (int row = 1; row < comparison.rowCount(); ++row) {
        const Change change = comparison.change(row);
        // New rows are counted by their Change because they share ChangeMark::Other with the
        // otherwise changed ones; the tally for those leaves them out again, so that no row is
        // counted twice.
        marks[0] += change == Change::Added;
        marks[1] += comparison.mark(row) == ChangeMark::Rise;
        marks[2] += comparison.mark(row) == ChangeMark::Fall;
        marks[3] += comparison.mark(row) == ChangeMark::Other && change != Change::Added;
        marks[4] += comparison.mark(row) == ChangeMark::Removed;
        // Holds in both directions: a row without a text has no mark, and a row with a text has
        // one.
        EXPECT_EQ(comparison.mark(row) == ChangeMark::None, comparison.changeText(row).empty()) << row;
    }
    EXPECT_EQ(marks, c.counts);
}

// With the euro byte and the trailing space, as the grid holds prices. Prices are compared as
// texts first, so "10 \x80 " against this counts as a change although the amount is the same.
const char *const Euro10 = "10,00 \x80 ";

// A purchase price change wins over a sales price change, and that over a text change. The
// percentage is the difference divided by the size of the old amount: from -10,00 to -5,00 is 5 /
// 10, so "+50,0 %". Where no percentage exists or it rounds to zero, the text is "Preis" and the
// row counts as otherwise changed: 100 to 100,0499 is 0,0499 %, below the half tenth that 100,05
// reaches. Sales price changes read "VK" and count as otherwise changed even when they have a
// percentage.
INSTANTIATE_TEST_SUITE_P(
    PriceComparison, Rules,
    testing::Values(
        RuleCase{"OnlyInTheNewerListIsNew", {article("A-1", Euro10)}, {}, {{"neu", ""}}, {1, 0, 0, 0, 0}},
        RuleCase{"OnlyInTheOlderListIsGone", {}, {article("A-1", Euro10)}, {{"entfallen", ""}}, {0, 0, 0, 0, 1}},
        RuleCase{"PriceRise", {article("A-1", "10,53 \x80 ")}, {article("A-1", Euro10)}, {{"+5,3 %", Euro10}}, {0, 1, 0, 0, 0}},
        RuleCase{"PriceFall", {article("A-1", Euro10)}, {article("A-1", "11,00 \x80 ")}, {{"-9,1 %", "11,00 \x80 "}}, {0, 0, 1, 0, 0}},
        RuleCase{"ThousandsDots", {article("A-1", "1.296,23 \x80 ")}, {article("A-1", "1.234,50 \x80 ")},
                 {{"+5,0 %", "1.234,50 \x80 "}}, {0, 1, 0, 0, 0}},
        RuleCase{"NegativeOldAmountDividesByItsSize", {article("A-1", "-5,00 \x80 ")}, {article("A-1", "-10,00 \x80 ")},
                 {{"+50,0 %", "-10,00 \x80 "}}, {0, 1, 0, 0, 0}},
        RuleCase{"LargeRise", {article("A-1", "1.000,00 \x80 ")}, {article("A-1", "0,01 \x80 ")},
                 {{"+9999900,0 %", "0,01 \x80 "}}, {0, 1, 0, 0, 0}},
        RuleCase{"HalfATenthRoundsUpAwayFromZero", {article("A-1", "100,05 \x80 ")}, {article("A-1", "100 \x80 ")},
                 {{"+0,1 %", "100 \x80 "}}, {0, 1, 0, 0, 0}},
        RuleCase{"HalfATenthRoundsDownAwayFromZero", {article("A-1", "99,95 \x80 ")}, {article("A-1", "100 \x80 ")},
                 {{"-0,1 %", "100 \x80 "}}, {0, 0, 1, 0, 0}},
        RuleCase{"JustBelowHalfATenthIsPreis", {article("A-1", "100,0499 \x80 ")}, {article("A-1", "100 \x80 ")},
                 {{"Preis", "100 \x80 "}}, {0, 0, 0, 1, 0}},
        RuleCase{"JustAboveMinusHalfATenthIsPreis", {article("A-1", "99,9501 \x80 ")}, {article("A-1", "100 \x80 ")},
                 {{"Preis", "100 \x80 "}}, {0, 0, 0, 1, 0}},
        RuleCase{"SameAmountWrittenOtherwiseIsPreis", {article("A-1", "10 \x80 ")}, {article("A-1", Euro10)},
                 {{"Preis", Euro10}}, {0, 0, 0, 1, 0}},
        RuleCase{"OldPriceNoAmount", {article("A-1", Euro10)}, {article("A-1", "auf Anfrage")},
                 {{"Preis", "auf Anfrage"}}, {0, 0, 0, 1, 0}},
        RuleCase{"NewPriceNoAmount", {article("A-1", "auf Anfrage")}, {article("A-1", Euro10)},
                 {{"Preis", Euro10}}, {0, 0, 0, 1, 0}},
        // A decimal point is no thousands dot: 0.99 is no amount, not 99, so no fall is counted.
        RuleCase{"OldPriceWithADecimalPointIsPreis", {article("A-1", "1,05 \x80 ")}, {article("A-1", "0.99 \x80 ")},
                 {{"Preis", "0.99 \x80 "}}, {0, 0, 0, 1, 0}},
        RuleCase{"OldPriceEmpty", {article("A-1", Euro10)}, {article("A-1", "")}, {{"Preis", ""}}, {0, 0, 0, 1, 0}},
        RuleCase{"OldPriceZero", {article("A-1", Euro10)}, {article("A-1", "0,00 \x80 ")},
                 {{"Preis", "0,00 \x80 "}}, {0, 0, 0, 1, 0}},
        RuleCase{"OldPriceMinusZero", {article("A-1", Euro10)}, {article("A-1", "-0 \x80 ")},
                 {{"Preis", "-0 \x80 "}}, {0, 0, 0, 1, 0}},
        RuleCase{"AmountsBeyondFifteenDigitsArePreis", {article("A-1", "1.234.567.890.123,456 \x80 ")},
                 {article("A-1", "1.234.567.890.123,45 \x80 ")}, {{"Preis", "1.234.567.890.123,45 \x80 "}}, {0, 0, 0, 1, 0}},
        RuleCase{"FifteenDigitsGiveAPercent", {article("A-1", "9.999.999.999.999,99 \x80 ")},
                 {article("A-1", "0,01 \x80 ")}, {{"+99999999999999800,0 %", "0,01 \x80 "}}, {0, 1, 0, 0, 0}},
        RuleCase{"SalesPriceRise", {article("A-1", Euro10, "10,29 \x80 ")}, {article("A-1", Euro10, Euro10)},
                 {{"VK +2,9 %", Euro10}}, {0, 0, 0, 1, 0}},
        RuleCase{"SalesPriceFall", {article("A-1", Euro10, "9,00 \x80 ")}, {article("A-1", Euro10, Euro10)},
                 {{"VK -10,0 %", Euro10}}, {0, 0, 0, 1, 0}},
        RuleCase{"SalesPriceWithoutPercent", {article("A-1", Euro10, "auf Anfrage")}, {article("A-1", Euro10, Euro10)},
                 {{"VK", Euro10}}, {0, 0, 0, 1, 0}},
        RuleCase{"SalesPriceChangeRoundingToZero", {article("A-1", Euro10, "10,001 \x80 ")}, {article("A-1", Euro10, Euro10)},
                 {{"VK", Euro10}}, {0, 0, 0, 1, 0}},
        RuleCase{"PurchasePriceComesBeforeSalesPrice", {article("A-1", "11,00 \x80 ", "20,00 \x80 ")},
                 {article("A-1", Euro10, Euro10)}, {{"+10,0 %", Euro10}}, {0, 1, 0, 0, 0}},
        RuleCase{"PurchasePricePreisBeforeSalesPercent", {article("A-1", "10 \x80 ", "20,00 \x80 ")},
                 {article("A-1", Euro10, Euro10)}, {{"Preis", Euro10}}, {0, 0, 0, 1, 0}},
        RuleCase{"PriceBeforeText", {article("A-1", "11,00 \x80 ", "9,99 \x80 ", "Mutter")}, {article("A-1", Euro10)},
                 {{"+10,0 %", Euro10}}, {0, 1, 0, 0, 0}},
        RuleCase{"BezeichnungDiffers", {article("A-1", Euro10, "9,99 \x80 ", "Schraube M5")}, {article("A-1", Euro10)},
                 {{"Text", ""}}, {0, 0, 0, 1, 0}},
        RuleCase{"BeschreibungDiffers", {article("A-1", Euro10, "9,99 \x80 ", "Schraube M4", "Edelstahl")},
                 {article("A-1", Euro10)}, {{"Text", ""}}, {0, 0, 0, 1, 0}},
        RuleCase{"HinweisDiffers", {article("A-1", Euro10, "9,99 \x80 ", "Schraube M4", "verzinkt", "neu")},
                 {article("A-1", Euro10)}, {{"Text", ""}}, {0, 0, 0, 1, 0}},
        RuleCase{"CaseCountsInTexts", {article("A-1", Euro10, "9,99 \x80 ", "schraube M4")}, {article("A-1", Euro10)},
                 {{"Text", ""}}, {0, 0, 0, 1, 0}},
        RuleCase{"NothingDiffers", {article("A-1", Euro10)}, {article("A-1", Euro10)}, {{"", ""}}, {0, 0, 0, 0, 0}}),
    pricelist::test::CaseName());

struct PairingCase
{
    const char *behaviour;
    std::vector<RowTexts> newer;
    std::vector<RowTexts> older;
    // Row numbers count the captions as row 0, so the first older article is 1, and 0 says that a
    // newer row has no partner.
    std::vector<int> olderRows; // per grid row 1, 2, ...: the older row it shows or is paired with
    std::vector<std::string> changes;
};

class Pairing : public testing::TestWithParam<PairingCase> { };

// Checks the pairing directly through olderRow and again through the texts, since a wrong partner
// can still yield the expected text when the rows are alike.
TEST_P(Pairing, PairsTheRows)
{
    const PairingCase &c = GetParam();
    const PriceComparison comparison = compared(listOf(c.newer), listOf(c.older));
    std::vector<int> olderRows;
    std::vector<std::string> changes;
    for (int row = 1; row < comparison.rowCount(); ++row) {
        olderRows.push_back(comparison.olderRow(row));
        changes.emplace_back(comparison.changeText(row));
    }
    EXPECT_EQ(olderRows, c.olderRows);
    EXPECT_EQ(changes, c.changes);
}

// The equal default price and the empty other cells keep paired rows free of changes, so that a
// text in the result comes from the pairing or from what the case varies on purpose.
RowTexts named(const char *name, const char *number, const char *purchase = "1 \x80 ")
{
    return {name, number, "", "", purchase, ""};
}

// Equal numbers pair by occurrence. In SurplusOlderDuplicatesAreGone the older list holds A-1,
// A-1, A-2, A-1: newer row 1 takes older row 1, newer row 2 takes older row 3, and the unused rows
// 2 and 4 follow as gone, giving {1, 3, 2, 4}. Duplicates are not matched by content: prices 2 and
// 1 against 1 and 2 give "+100,0 %" and "-50,0 %", not two unchanged rows. A name stands in as the
// key where the number is empty, but it never matches another row's number.
INSTANTIATE_TEST_SUITE_P(
    PriceComparison, Pairing,
    testing::Values(
        PairingCase{"ByArticleNumberWhereverItStands",
                    {named("a", "A-1"), named("b", "A-2"), named("c", "A-3")},
                    {named("c", "A-3"), named("a", "A-1"), named("b", "A-2")},
                    {2, 3, 1}, {"", "", ""}},
        PairingCase{"KthOccurrenceWithKth",
                    {named("a", "A-1", "1 \x80 "), named("a", "A-1", "2 \x80 "), named("a", "A-1", "3 \x80 ")},
                    {named("a", "A-1", "1 \x80 "), named("a", "A-1", "2 \x80 ")},
                    {1, 2, 0}, {"", "", "neu"}},
        PairingCase{"DuplicatesPairInListOrderNotByContent",
                    {named("a", "A-1", "2 \x80 "), named("a", "A-1", "1 \x80 ")},
                    {named("a", "A-1", "1 \x80 "), named("a", "A-1", "2 \x80 ")},
                    {1, 2}, {"+100,0 %", "-50,0 %"}},
        PairingCase{"SurplusOlderDuplicatesAreGone",
                    {named("a", "A-1"), named("b", "A-2")},
                    {named("a", "A-1"), named("a", "A-1"), named("b", "A-2"), named("a", "A-1")},
                    {1, 3, 2, 4}, {"", "", "entfallen", "entfallen"}},
        PairingCase{"EmptyArticleNumberPairsByBezeichnung",
                    {named("Dübel", ""), named("Anker", "")},
                    {named("Anker", ""), named("Dübel", "")},
                    {2, 1}, {"", ""}},
        PairingCase{"BezeichnungKeyNeverMeetsAnArticleNumber",
                    {named("A-1", "")},
                    {named("Anker", "A-1")},
                    {0, 1}, {"neu", "entfallen"}},
        PairingCase{"ArticleNumberIsExactBytes",
                    {named("a", "a-1"), named("a", "A-1 "), named("a", "A-1")},
                    {named("a", "A-1")},
                    {0, 0, 1}, {"neu", "neu", ""}},
        PairingCase{"ArticleNumberCountsBeforeBezeichnung",
                    {named("Anker neu", "A-1")},
                    {named("Anker", "A-1")},
                    {1}, {"Text"}},
        PairingCase{"NothingInCommon",
                    {named("a", "A-1"), named("b", "A-2")},
                    {named("c", "A-3"), named("d", "A-4"), named("e", "A-5")},
                    {0, 0, 1, 2, 3}, {"neu", "neu", "entfallen", "entfallen", "entfallen"}},
        PairingCase{"GoneArticlesInTheOlderListsOrder",
                    {named("b", "A-2")},
                    {named("c", "A-3"), named("b", "A-2"), named("a", "A-1")},
                    {2, 1, 3}, {"", "entfallen", "entfallen"}}),
    pricelist::test::CaseName());

TEST(PriceComparison, IdenticalListsShowNoChange)
{
    // The rows include a repeated number and an empty one, the two cases in which pairing could go
    // astray even between equal lists.
    const std::vector<RowTexts> rows = {article("A-1", Euro10), article("A-1", Euro10), article("", "auf Anfrage"),
                                        article("A-2", "", "", "Mutter")};
    const PriceComparison comparison = compared(listOf(rows), listOf(rows));
    EXPECT_EQ(comparison.rowCount(), 5);
    EXPECT_EQ(countsOf(comparison.counts()), (std::array<long long, 5>{0, 0, 0, 0, 0}));
    EXPECT_TRUE(comparison.changedRows().empty());
    EXPECT_TRUE(comparison.removedRows().empty());
    for (int row = 1; row < 5; ++row) {
        EXPECT_EQ(comparison.olderRow(row), row);
        EXPECT_EQ(comparison.mark(row), ChangeMark::None);
    }
}

TEST(PriceComparison, CaptionsAreNeverCompared)
{
    PriceTable newer = listOf({article("A-1", Euro10)});
    // All six captions differ from those of the older list, yet row 0 must stay unchanged and
    // carry the captions of the two added columns.
    newer.setRow(0, {"Name", "Nummer", "Text", "Notiz", "EK", "VK"});
    const PriceComparison comparison = compared(newer, listOf({article("A-1", Euro10)}));
    EXPECT_EQ(comparison.change(0), Change::None);
    EXPECT_EQ(comparison.changeText(0), "\xc4nderung");
    EXPECT_EQ(comparison.previousPrice(0), "Vorher");
    EXPECT_EQ(comparison.changeText(1), "");
}

TEST(PriceComparison, RowsWithoutBezeichnungAreNoArticles)
{
    // An empty list's grid shows one empty row.
    PriceTable emptyList = listOf({});
    // Raising the count adds a row 1 with no texts. It takes up a grid row but is neither new nor
    // gone.
    emptyList.setRowCount(2);
    const PriceTable list = listOf({article("A-1", Euro10)});
    const PriceComparison fromEmpty = compared(emptyList, list);
    // Captions, the empty row and the gone article make three rows.
    EXPECT_EQ(fromEmpty.rowCount(), 3);
    EXPECT_EQ(fromEmpty.changeText(1), "");
    EXPECT_EQ(fromEmpty.changeText(2), "entfallen");
    // removedRows counts in the older list, where the article is row 1; in the grid the same
    // article is row 2.
    EXPECT_EQ(fromEmpty.removedRows(), std::vector<int>{1});

    const PriceComparison toEmpty = compared(list, emptyList);
    EXPECT_EQ(toEmpty.rowCount(), 2);
    EXPECT_EQ(toEmpty.changeText(1), "neu");
    EXPECT_EQ(countsOf(toEmpty.counts()), (std::array<long long, 5>{1, 0, 0, 0, 0}));
}

TEST(PriceComparison, ChangedRowsAreTheRowsWithAnAenderung)
{
    const PriceComparison comparison =
        compared(listOf({article("A-1", Euro10), article("A-2", Euro10), article("A-3", "11 \x80 ")}),
                 listOf({article("A-1", Euro10), article("A-9", Euro10), article("A-3", Euro10)}));
    // A-1 is unchanged, A-2 is new, A-3 rose from 10 to 11, and A-9 is gone and takes the first
    // row behind the newer list. These are grid rows, unlike those of removedRows.
    EXPECT_EQ(comparison.changedRows(), (std::vector<int>{2, 3, 4}));
    // Includes the captions, so it is also the grid row of the first gone article.
    EXPECT_EQ(comparison.newerRowCount(), 4);
    EXPECT_EQ(comparison.change(4), Change::Removed);
    // Rows outside the grid are allowed in queries and answer with no change, or with 0 for the
    // older row.
    EXPECT_EQ(comparison.change(5), Change::None) << "beyond the grid";
    EXPECT_EQ(comparison.olderRow(-1), 0);
}

TEST(PriceComparison, StopsWhenAsked)
{
    // The request is made before the comparison starts, and it has to come back empty instead of
    // with a partial result. One table can serve as both lists, as neither is modified.
    std::vector<RowTexts> rows(40000, article("A-1", Euro10));
    const PriceTable list = listOf(rows);
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(PriceComparison::compare(list, list, stop.get_token()).has_value());
}

TEST(PriceComparison, GoneRowsAppendedToTheGridSortFindAndCopy)
{
    PriceTable newer = listOf({article("A-1", "11,00 \x80 "), article("A-2", Euro10, "9,99 \x80 ", "Anker")});
    const PriceTable older = listOf({article("A-3", "5 \x80 ", "6 \x80 ", "Zange"), article("A-1", Euro10)});
    // Must run before the gone rows are appended; afterwards Zange would be an article of the
    // newer list and count as new.
    const PriceComparison comparison = compared(newer, older);
    // Puts Zange at row 3, directly behind the newer rows, which is the grid row the comparison
    // uses for it. From here on, table and comparison agree on row numbers.
    pricelist::appendRemovedRows(newer, older, comparison);
    EXPECT_EQ(newer.rowCount(), 4);
    EXPECT_EQ(newer.cell(0, 3), "Zange");
    EXPECT_EQ(newer.cell(5, 3), "6 \x80 ");
    // The gone row takes part in the sort like the others: Anker (2), Schraube M4 (1), Zange (3).
    EXPECT_EQ(pricelist::sortedRows(newer, 0, SortDirection::Ascending), (std::vector<int>{2, 1, 3}));

    // Rows are copied in the order passed, not in grid order, with the captions first and the two
    // added columns last. The text comes out as UTF-8: the euro byte \x80 becomes \xe2\x82\xac. A
    // gone article has no previous price, so that column is empty for Zange.
    const std::string copied = pricelist::copiedText(newer, comparison, {3, 1});
    EXPECT_EQ(copied, "Bezeichnung\tArtikelnr.\tBeschreibung\tHinweis\tPreis\tPreis brutto\tVorher\t\xc3\x84nderung\n"
                      "Zange\tA-3\tverzinkt\t\t5 \xe2\x82\xac \t6 \xe2\x82\xac \t\tentfallen\n"
                      "Schraube M4\tA-1\tverzinkt\t\t11,00 \xe2\x82\xac \t9,99 \xe2\x82\xac \t10,00 \xe2\x82\xac \t+10,0 %\n");

    // newerRowCount is still the count from before the appending, so cutting the table back to it
    // drops exactly the gone rows and leaves the newer list as it was.
    newer.setRowCount(comparison.newerRowCount()); // the comparison ends
    EXPECT_EQ(pricelist::sortedRows(newer, 0, SortDirection::Ascending), (std::vector<int>{2, 1}));
}

TEST(PriceComparison, ShownOrderComposedOfSortFindAndOnlyChanges)
{
    PriceTable newer = listOf({article("A-1", "11 \x80 ", "9,99 \x80 ", "Zange"), article("A-2", Euro10, "9,99 \x80 ", "Anker"),
                               article("A-3", Euro10, "9,99 \x80 ", "Mutter"), article("A-4", "8 \x80 ", "9,99 \x80 ", "Bolzen")});
    const PriceTable older = listOf({article("A-1", Euro10, "9,99 \x80 ", "Zange"), article("A-2", Euro10, "9,99 \x80 ", "Anker"),
                                     article("A-9", Euro10, "9,99 \x80 ", "Eisen"), article("A-4", Euro10, "9,99 \x80 ", "Bolzen")});
    const PriceComparison comparison = compared(newer, older);
    // Without this step the gone Eisen would be missing from the sort and from searches in the
    // table's own columns.
    pricelist::appendRemovedRows(newer, older, comparison);
    // 1 Zange +10,0 %, 2 Anker, 3 Mutter neu, 4 Bolzen -20,0 %, 5 Eisen entfallen
    const std::vector<int> byName = pricelist::sortedRows(newer, 0, SortDirection::Ascending);
    EXPECT_EQ(byName, (std::vector<int>{2, 4, 5, 3, 1}));

    // A find looks at all eight columns: "en" is in Bolzen and Eisen, and in "entfallen";
    // "0,0 %" only in "+10,0 %" and "-20,0 %".
    const pricelist::TextMatcher en("en");
    EXPECT_EQ(pricelist::matchingRows(comparison.addedColumns(), en), std::vector<int>{5});
    // The table's own columns give 4 and 5, the added ones 5; a row found in both is listed once.
    const std::vector<int> found = pricelist::rowsInEither(pricelist::matchingRows(newer, en),
                                                           pricelist::matchingRows(comparison.addedColumns(), en));
    EXPECT_EQ(found, (std::vector<int>{4, 5}));
    const pricelist::TextMatcher percent("0,0 %");
    EXPECT_TRUE(pricelist::matchingRows(newer, percent).empty());
    EXPECT_EQ(pricelist::matchingRows(comparison.addedColumns(), percent), (std::vector<int>{1, 4}));

    const std::vector<int> changed = comparison.changedRows();
    EXPECT_EQ(changed, (std::vector<int>{1, 3, 4, 5}));
    // The first list gives the order and the second the choice: {2, 4, 5, 3, 1} loses the
    // unchanged row 2 and keeps the rest in name order.
    EXPECT_EQ(pricelist::orderedRowsAmong(byName, changed), (std::vector<int>{4, 5, 3, 1}));
    // rowsInBoth narrows the search hits to changed rows before the order is applied, so sort,
    // find and the restriction to changes combine without sorting again.
    EXPECT_EQ(pricelist::orderedRowsAmong(byName, pricelist::rowsInBoth(found, changed)), (std::vector<int>{4, 5}));
    const std::vector<int> byChange = pricelist::ChangeSort(comparison).rows(SortDirection::Descending);
    // Percentages come first, +10,0 before -20,0, then "entfallen" before "neu", and the unchanged
    // row last.
    EXPECT_EQ(byChange, (std::vector<int>{1, 4, 5, 3, 2}));
    EXPECT_EQ(pricelist::orderedRowsAmong(byChange, changed), (std::vector<int>{1, 4, 5, 3}));
}

TEST(PriceComparison, Summary)
{
    // Counts of zero are still named, and large counts are written without thousands dots.
    ChangeCounts counts;
    counts.added = 9960;
    counts.dearer = 50123;
    counts.cheaper = 0;
    counts.otherwise = 1;
    counts.removed = 995999;
    EXPECT_EQ(pricelist::comparisonSummary("alt \xc3\xa4.txt", counts),
              "Vergleich mit alt \xc3\xa4.txt: 9960 neu, 50123 teurer, 0 billiger, 1 sonst ge\xc3\xa4ndert, "
              "995999 entfallen");
}

struct PercentCase
{
    const char *behaviour;
    std::string newer;
    std::string older;
    // In tenths of a percent, so 53 is 5,3 %. nullopt says there is no percentage at all, while 0
    // is a valid result for a change too small to show.
    std::optional<std::int64_t> tenths;
    // Left empty in cases with 0 or no percentage, for which no text is made.
    std::string text; // for a tenths not 0
};

class Percents : public testing::TestWithParam<PercentCase> { };

TEST_P(Percents, ComputesThePercent)
{
    const PercentCase &c = GetParam();
    EXPECT_EQ(pricelist::percentChangeTenths(c.newer, c.older), c.tenths);
    // A result of 0 is not turned into text; callers show "Preis" or "VK" for it instead.
    if (c.tenths && *c.tenths != 0) {
        // Starting with a prefix proves that the percent text is added behind what the string
        // already holds, which the sales price texts rely on.
        std::string text = "VK ";
        pricelist::appendPercentText(*c.tenths, text);
        EXPECT_EQ(text, "VK " + c.text);
    }
}

// Rounding is exact, with halves going away from zero: 3 to 3,0015 is exactly 0,05 % and gives 1.
// The limit of fifteen digits applies after both amounts are brought to the same decimal places: 1
// against 0,00000000000001 becomes a 1 with 14 zeros, which still fits, while 10 needs sixteen
// digits and gives nothing. Zeros that do not affect the value are dropped before counting. Dots
// must stand at thousands, so "0.99" and "1.2.3" are no amounts.
INSTANTIATE_TEST_SUITE_P(
    PriceComparison, Percents,
    testing::Values(
        PercentCase{"Rise", "10,53", "10", 53, "+5,3 %"},
        PercentCase{"Fall", "10", "11", -91, "-9,1 %"},
        PercentCase{"WholeHundreds", "30", "10", 2000, "+200,0 %"},
        PercentCase{"Halved", "5", "10", -500, "-50,0 %"},
        PercentCase{"ToZero", "0", "10", -1000, "-100,0 %"},
        PercentCase{"BelowOneAsZeroComma", "10,05", "10", 5, "+0,5 %"},
        PercentCase{"PlusHalfATenth", "100,05", "100", 1, "+0,1 %"},
        PercentCase{"MinusHalfATenth", "99,95", "100", -1, "-0,1 %"},
        PercentCase{"PlusJustBelowHalf", "100,0499", "100", 0, ""},
        PercentCase{"MinusJustBelowHalf", "99,9501", "100", 0, ""},
        PercentCase{"PlusHalfATenthFromThirds", "3,0015", "3", 1, "+0,1 %"},
        PercentCase{"DecimalPlacesOfTheNewAmount", "1,15", "1", 150, "+15,0 %"},
        PercentCase{"NegativeToPositive", "5", "-5", 2000, "+200,0 %"},
        PercentCase{"NegativeFalls", "-15", "-10", -500, "-50,0 %"},
        PercentCase{"EuroSignAndDotsIgnored", "1.100,00 \x80 ", "\x80 1.000", 100, "+10,0 %"},
        PercentCase{"TrailingZerosDoNotCount", "1,1000000000000000000000", "1,000000000000000000000000", 100, "+10,0 %"},
        PercentCase{"LeadingZerosDoNotCount", "000000000000000000000011", "0010", 100, "+10,0 %"},
        PercentCase{"SameAmount", "10,0", "10", 0, ""},
        PercentCase{"OldZero", "10", "0,00", std::nullopt, ""},
        PercentCase{"NewNoAmount", "auf Anfrage", "10", std::nullopt, ""},
        PercentCase{"OldNoAmount", "10", "10 EUR", std::nullopt, ""},
        PercentCase{"OldEmpty", "10", "", std::nullopt, ""},
        PercentCase{"TwoCommasNoAmount", "1,2,3", "1", std::nullopt, ""},
        PercentCase{"DecimalPointNoAmount", "1,05", "0.99", std::nullopt, ""},
        PercentCase{"DotsNotInThousandsNoAmount", "1.2.3", "1", std::nullopt, ""},
        PercentCase{"FifteenDigits", "999999999999999", "1", 999999999999998000, "+99999999999999800,0 %"},
        PercentCase{"SixteenDigits", "1000000000000000", "1", std::nullopt, ""},
        PercentCase{"FifteenDigitsOnceLinedUp", "1", "0,00000000000001", 99999999999999000, "+9999999999999900,0 %"},
        PercentCase{"SixteenDigitsOnceLinedUp", "10", "0,00000000000001", std::nullopt, ""}),
    pricelist::test::CaseName());

TEST(ChangeSort, PercentagesByValueThenTextsThenEmpty)
{
    // Grid rows 1 to 9, then the gone article at 10.
    const PriceComparison comparison = compared(
        listOf({article("A-1", "11 \x80 "), article("A-2", Euro10, "9,99 \x80 ", "Mutter"), article("A-3", "9 \x80 "),
                article("A-4", Euro10), article("A-5", "12 \x80 "), article("A-6", "auf Anfrage"),
                article("A-7", "11 \x80 "), article("A-8", Euro10, "12 \x80 "), article("A-99", Euro10)}),
        listOf({article("A-1", Euro10), article("A-2", Euro10), article("A-3", Euro10), article("A-4", Euro10),
                article("A-5", Euro10), article("A-6", Euro10), article("A-7", Euro10), article("A-8", Euro10, Euro10),
                article("A-0", Euro10)}));
    // +10,0 % (1, 7), "Text" (2), -10,0 % (3), "" (4), +20,0 % (5), "Preis" (6), "VK +20,0 %" (8), "neu" (9),
    // "entfallen" (10)
    const pricelist::ChangeSort sort(comparison);
    // Rising percentages, then the other texts, then the unchanged row 4. Rows 1 and 7 are both at
    // +10,0 % and stay in grid order.
    EXPECT_EQ(sort.rows(SortDirection::Ascending), (std::vector<int>{3, 1, 7, 5, 10, 9, 6, 2, 8, 4}));
    // Turning the direction reverses the percentages alone: the texts keep their order, the empty
    // row stays last, and the tied rows 1 and 7 are not swapped.
    EXPECT_EQ(sort.rows(SortDirection::Descending), (std::vector<int>{5, 1, 7, 3, 10, 9, 6, 2, 8, 4}));
    EXPECT_EQ(sort.rows(SortDirection::FileOrder), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(ChangeSort, OtherTextsInGermanOrder)
{
    // "VK +9,5 %", "VK +10,0 %", "VK -3,0 %", "VK": numbers inside by value, '+' before '-'.
    const PriceComparison comparison = compared(
        listOf({article("A-1", Euro10, "10,95 \x80 "), article("A-2", Euro10, "11 \x80 "),
                article("A-3", Euro10, "9,70 \x80 "), article("A-4", Euro10, "x")}),
        listOf({article("A-1", Euro10, Euro10), article("A-2", Euro10, Euro10), article("A-3", Euro10, Euro10),
                article("A-4", Euro10, Euro10)}));
    const pricelist::ChangeSort sort(comparison);
    // Plain "VK" leads because the sales price "x" is no amount and leaves no percentage. 9,5 then
    // comes before 10,0, which a comparison by characters would reverse. These texts begin with
    // "VK", so they sort as texts and not among the percentages, and both directions give the same
    // order.
    EXPECT_EQ(sort.rows(SortDirection::Ascending), (std::vector<int>{4, 1, 2, 3}));
    EXPECT_EQ(sort.rows(SortDirection::Descending), (std::vector<int>{4, 1, 2, 3}));
}

TEST(ChangeSort, NothingChanged)
{
    const PriceComparison comparison = compared(listOf({article("A-1", Euro10), article("A-2", Euro10)}),
                                                listOf({article("A-1", Euro10), article("A-2", Euro10)}));
    // With nothing but empty texts, the rows stay in grid order even when sorted downwards.
    EXPECT_EQ(pricelist::ChangeSort(comparison).rows(SortDirection::Descending), (std::vector<int>{1, 2}));
    // Lists with captions alone have nothing to sort, and the captions must not show up in the
    // result.
    const PriceComparison empty = compared(listOf({}), listOf({}));
    EXPECT_TRUE(pricelist::ChangeSort(empty).rows(SortDirection::Ascending).empty());
}

TEST(ChangeSort, PreviousPriceSortsAsAPriceColumn)
{
    // The previous prices are 1.000,00 for row 1, none for the unchanged row 2, "auf Anfrage" for
    // row 3, 9,50 for row 4 and -1 for row 5.
    const PriceComparison comparison = compared(
        listOf({article("A-1", "11 \x80 "), article("A-2", Euro10), article("A-3", "9 \x80 "), article("A-4", "1 \x80 "),
                article("A-5", "2 \x80 ")}),
        listOf({article("A-1", "1.000,00 \x80 "), article("A-2", Euro10), article("A-3", "auf Anfrage"),
                article("A-4", "9,50 \x80 "), article("A-5", "-1 \x80 ")}));
    const pricelist::ColumnSort sort = pricelist::previousPriceSort(comparison);
    // Amounts sort by value, -1, 9,50, 1.000,00, followed by the text without an amount and then
    // the empty cell.
    EXPECT_EQ(sort.rows(SortDirection::Ascending), (std::vector<int>{5, 4, 1, 3, 2}));
    // Unlike in ChangeSort, the text without an amount turns with the direction and comes first
    // here; the empty cell stays last both ways.
    EXPECT_EQ(sort.rows(SortDirection::Descending), (std::vector<int>{3, 1, 4, 5, 2}));
}

} // namespace
