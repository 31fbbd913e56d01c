/*
 * Checks text search over a price table at three levels: bytes in one cell, rows of a table, and
 * steps through the rows as shown. A TextMatcher is built from a needle and handed to the row
 * functions, which answer in grid rows, or in shown rows where a RowOrder takes part. Fast paths
 * are held against slower ones: a plain find on folded text, a row-by-row loop, a one-pass count.
 * Cells are Windows-1252 bytes, so one letter is one byte and match positions are byte offsets.
 */
#include "pricelist/find/RowSearch.h"

#include "TableRows.h"

#include "pricelist/TextFolding.h"
#include "CaseNames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using pricelist::test::PrintTo;

using pricelist::PriceTable;
using pricelist::RowOrder;
using pricelist::TextMatcher;
using pricelist::test::tableOf;
using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

struct CellCase
{
    const char *behaviour;
    std::string needle;
    std::string cell;
    bool matches;
};

class CellMatching : public testing::TestWithParam<CellCase> { };

TEST_P(CellMatching, MatchesTheCell)
{
    EXPECT_EQ(TextMatcher(GetParam().needle).matchesCell(GetParam().cell), GetParam().matches);
}

// Forty bytes are two blocks of sixteen and eight more, so text after the prefix starts inside the
// third block. No needle used with it contains an x, so the prefix itself can't match.
const std::string LongPrefix(40, 'x'); // puts a match where sixteen bytes are searched at once

// Literals are split after an escape such as \xfc because a hex escape takes in every hex digit
// that follows, and the b and e of "bel" are hex digits. Folding maps one byte to one byte: \xdf
// therefore never equals "ss", while \x8a\x9e is found by "sz". The needles with a NUL pass a
// length of 3, as a plain literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    RowSearch, CellMatching,
    testing::Values(
        CellCase{"PlainText", "Schraube", "Holzschraube M4", true},
        CellCase{"LowerFindsUpper", "sechskant", "SECHSKANTSCHRAUBE", true},
        CellCase{"PlainFindsUmlaut", "dubel", "D\xfc" "bel 6 mm", true},
        CellCase{"UpperUmlautFindsLowerUmlaut", "D\xdc" "BEL", "d\xfc" "bel", true},
        CellCase{"PlainFindsAccent", "e", "Caf\xe9", true},
        CellCase{"SharpSDoesNotFindSs", "stra\xdf" "e", "Strasse", false},
        CellCase{"SsDoesNotFindSharpS", "strasse", "Stra\xdf" "e", false},
        CellCase{"SharpSFindsSharpS", "STRA\xdf" "E", "stra\xdf" "e", true},
        CellCase{"EuroSuffixOfAPrice", "4,95 \x80", "4,95 \x80 ", true},
        CellCase{"EuroSignAlone", "\x80", "1.234,50 \x80 ", true},
        CellCase{"NotThere", "Mutter", "Holzschraube", false},
        CellCase{"LongerThanTheCell", "Schraube M4x20", "Schraube", false},
        CellCase{"WholeCell", "a", "A", true},
        CellCase{"EmptyCell", "a", "", false},
        CellCase{"EmptyNeedleMatchesNothing", "", "anything", false},
        CellCase{"LastPlaceOfALongCell", "ende", LongPrefix + "ENDE", true},
        CellCase{"AccentedFirstAndLastByteInALongCell", "uber", LongPrefix + "\xdc" "BER" + LongPrefix, true},
        CellCase{"NearMissInALongCell", "mutter", LongPrefix + "muttex" + LongPrefix, false},
        CellCase{"SpaceFindsTab", "a b", "xa\tb", true},
        CellCase{"TabFindsSpaceInALongCell", "a\tb", LongPrefix + "a b", true},
        CellCase{"NulBytesAreText", std::string("a\0b", 3), LongPrefix + std::string("a\0b", 3), true},
        CellCase{"NulDoesNotFindSpace", std::string("a\0b", 3), LongPrefix + "a b", false},
        CellCase{"HyphenFindsSoftHyphen", "fu-b", LongPrefix + "Fu\xad" "ball", true},
        CellCase{"CaronLettersInALongCell", "sz", LongPrefix + "\x8a\x9e", true},
        CellCase{"LigatureWithItsOtherCase", "\x9c", LongPrefix + "\x8c", true}),
    pricelist::test::CaseName());

// The search that looks at many bytes at once must find exactly what a byte-by-byte
// comparison of folded text finds, wherever in a cell and with whatever bytes.
TEST(RowSearch, AgreesWithAPlainComparisonOfFoldedText)
{
    // A fixed seed gives the same cells and needles on each run, so the round number in a failure
    // message is enough to find the case again.
    std::uint64_t state = 12345;
    const auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The multiplication wraps modulo 2^64, which leaves the lowest bits with short cycles.
        // The shift keeps only the upper 31 bits, which also fit an unsigned.
        return static_cast<unsigned>(state >> 33);
    };
    // Few distinct bytes, so that near misses and overlaps are common; each in several forms.
    const std::string alphabet = "aA\xe4\xc4" "bB \t-\xad" "\xdf\x80" "eE\xe9\xc9\x8a\x9as";
    for (int round = 0; round < 4000; ++round) {
        // Lengths run from 0 to 59 and so cover the empty cell, cells under sixteen bytes and
        // cells of several blocks.
        std::string cell(next() % 60, ' ');
        for (char &c : cell)
            c = alphabet[next() % alphabet.size()];
        // One to four bytes, never none: std::string::find reports an empty needle at every place,
        // and the loop below, stepping by the needle's size, would not move on.
        std::string needle(1 + next() % 4, ' ');
        for (char &c : needle)
            c = alphabet[next() % alphabet.size()];

        // Offsets in the folded text are compared with offsets in the raw cell, which works only
        // because folding keeps the length.
        const std::string foldedCell = pricelist::foldForMatching(cell);
        const std::string foldedNeedle = pricelist::foldForMatching(needle);
        Ranges expected;
        // Stepping on by the needle's length gives the leftmost matches without overlap: "aa" in
        // "aaaaa" gives 0-2 and 2-4, not 1-3.
        for (std::size_t at = foldedCell.find(foldedNeedle); at != std::string::npos;
             at = foldedCell.find(foldedNeedle, at + needle.size()))
            expected.emplace_back(at, at + needle.size());

        const TextMatcher matcher(needle);
        Ranges found;
        matcher.occurrences(cell, found);
        // Comparing the ranges as well as the yes-or-no answer catches a match that is found, but
        // at the wrong place or too often.
        ASSERT_EQ(found, expected) << "round " << round;
        ASSERT_EQ(matcher.matchesCell(cell), !expected.empty()) << "round " << round;
    }
}

// Every byte that folds to a letter is found at every place of a long cell, in the first and
// the last byte of the text.
TEST(RowSearch, FindsEveryFormOfTheFirstAndLastLetterAnywhere)
{
    for (unsigned byte = 1; byte < 256; ++byte) {
        // The needle gets the folded form while the cell below gets the raw byte, so a hit depends
        // on the matcher folding the cell's bytes too.
        const auto folded = static_cast<char>(pricelist::foldForMatching(static_cast<unsigned char>(byte)));
        const TextMatcher first(std::string(1, folded) + "\x01");
        const TextMatcher last(std::string("\x01") + folded);
        // The pair takes up place and place + 1. With 41 bytes in the cell, the last round puts it
        // on bytes 39 and 40, the very end.
        for (std::size_t place = 0; place < 40; ++place) {
            std::string cell(41, '\x02');
            cell[place] = static_cast<char>(byte);
            cell[place + 1] = '\x01';
            EXPECT_TRUE(first.matchesCell(cell)) << "byte " << byte << " at " << place;
            // The same two places with the roles swapped: now the byte under test ends the match
            // instead of starting it.
            cell[place] = '\x01';
            cell[place + 1] = static_cast<char>(byte);
            EXPECT_TRUE(last.matchesCell(cell)) << "byte " << byte << " at " << place;
        }
    }
}

struct OccurrenceCase
{
    const char *behaviour;
    std::string needle;
    std::string cell;
    // Byte offsets, the end not included: in "12,50 \x80 " the euro sign is byte 6, hence {6, 7}.
    Ranges ranges;
};

class Occurrences : public testing::TestWithParam<OccurrenceCase> { };

TEST_P(Occurrences, MarksExactlyTheMatchingBytes)
{
    // The old range has to disappear even when nothing is found, as the cases with an empty result
    // show: the call replaces the contents and does not append.
    Ranges found{{99, 99}}; // left over from an earlier cell
    TextMatcher(GetParam().needle).occurrences(GetParam().cell, found);
    EXPECT_EQ(found, GetParam().ranges);
}

INSTANTIATE_TEST_SUITE_P(
    RowSearch, Occurrences,
    testing::Values(
        OccurrenceCase{"EachOccurrenceLeftToRight", "ab", "AB-ab-\xc4" "b", {{0, 2}, {3, 5}, {6, 8}}},
        OccurrenceCase{"OverlappingOnesAreNotMarkedTwice", "aa", "aaaaa", {{0, 2}, {2, 4}}},
        OccurrenceCase{"PriceWithItsSuffix", "\x80", "12,50 \x80 ", {{6, 7}}},
        OccurrenceCase{"None", "x", "abc", {}},
        OccurrenceCase{"EmptyNeedleMarksNothing", "", "abc", {}}),
    pricelist::test::CaseName());

// Row 0 holds the captions, so the data rows are 1 to 4. Row 3 has words and an empty cell in
// place of prices, which is why a search for the euro sign gives 1, 2 and 4.
PriceTable sampleTable()
{
    return tableOf({
        pricelist::test::Captions,
        {"Holzschraube M4", "A-100", "verzinkt", "", "4,95 \x80 ", "5,89 \x80 "},
        {"D\xfc" "bel 6 mm", "A-101", "Nylon", "Auslaufartikel", "0,12 \x80 ", "0,14 \x80 "},
        {"Sechskantmutter", "MV-7", "Edelstahl A2", "", "auf Anfrage", ""},
        {"Kabelbinder", "MV-8", "schwarz", "Neu", "1.234,50 \x80 ", "1.469,06 \x80 "},
    });
}

struct RowCase
{
    const char *behaviour;
    std::string needle;
    std::vector<int> rows;
};

class RowMatching : public testing::TestWithParam<RowCase> { };

TEST_P(RowMatching, FindsTheRowsWithAMatchingCell)
{
    const PriceTable table = sampleTable();
    const TextMatcher matcher(GetParam().needle);
    EXPECT_EQ(pricelist::matchingRows(table, matcher), GetParam().rows);
    std::vector<int> one;
    // Starts at the caption row and ends one past the last row. Neither may match, and asking for
    // a row beyond the table has to be allowed.
    for (int row = 0; row < table.rowCount() + 1; ++row) {
        if (matcher.matchesRow(table, row))
            one.push_back(row);
    }
    EXPECT_EQ(one, GetParam().rows);
}

// Some needles exist only if neighbouring texts are run together: "5,89 \x80 D" is the last cell
// of row 1 followed by the first letter of row 2. A match has to lie within one cell.
INSTANTIATE_TEST_SUITE_P(
    RowSearch, RowMatching,
    testing::Values(
        RowCase{"AnyColumn", "a-10", {1, 2}},
        RowCase{"LastColumn", "1.469", {4}},
        RowCase{"EuroSuffixOfEveryPrice", "\x80", {1, 2, 4}},
        RowCase{"PriceAndItsSuffix", "0,12 \x80 ", {2}},
        RowCase{"CaptionsNeverMatch", "Preis", {}},
        RowCase{"TextOnRequest", "anfrage", {3}},
        RowCase{"UmlautFromPlain", "DUBEL", {2}},
        RowCase{"NotAcrossCells", "verzinkt4,95", {}},
        RowCase{"NotAcrossCellsOfAnEmptyOne", "verzinkt\x80", {}},
        RowCase{"NotAcrossRows", "5,89 \x80 " "D", {}},
        RowCase{"EmptyMatchesNothing", "", {}}),
    pricelist::test::CaseName());

TEST(RowSearch, ChecksOnlyTheGivenRowsKeepingTheirOrder)
{
    const PriceTable table = sampleTable();
    const TextMatcher matcher("e");
    EXPECT_EQ(pricelist::matchingRowsAmong(table, {1, 3, 4}, matcher), (std::vector<int>{1, 3, 4}));
    // Row 1 holds "verzinkt" but is not among the rows given, so the result stays empty.
    EXPECT_EQ(pricelist::matchingRowsAmong(table, {2}, TextMatcher("zinkt")), std::vector<int>{});
    // The caption row 0 and row 7, past the end, are dropped without harm, and row 4 has no "a-1".
    // The rest stay as given, 2 before 1, and are not sorted.
    EXPECT_EQ(pricelist::filteredRows(table, {4, 0, 2, 1, 7}, TextMatcher("a-1")), (std::vector<int>{2, 1}));
}

// The order lists grid rows, but the start and the result are shown rows, that is, positions in
// that order. In file order shown row i is grid row i + 1, as the captions are not shown.
struct FindCase
{
    const char *behaviour;
    std::vector<int> order; // empty: file order
    // May lie outside the shown rows: -1 is before the first, 20 is past the last.
    int from;
    bool forward;
    // -1 when no shown row matches; wrapped is then false.
    int found;
    bool wrapped;
};

class FindingRows : public testing::TestWithParam<FindCase> { };

// Rows 2, 4 and 7 of nine data rows hold "treffer".
TEST_P(FindingRows, FindsTheNextShownRow)
{
    PriceTable table;
    // The captions hold the needle too, so a search that looked at row 0 would give itself away.
    table.setRow(0, {"treffer", "", "", "", "", ""});
    for (int row = 1; row <= 9; ++row)
        table.setRow(row, {row == 2 || row == 4 || row == 7 ? "Treffer" : "nichts", "", "", "", "", ""});
    // The count includes the caption row: nine data rows and one.
    table.setRowCount(10);
    RowOrder order;
    // An order never set means file order, whereas setRows with an empty list means that no row is
    // shown. The empty case must therefore skip the call.
    if (!GetParam().order.empty())
        order.setRows(GetParam().order);
    const TextMatcher matcher("treffer");
    // Starts as the opposite of what is expected, so a search that forgets to write the flag
    // fails.
    bool wrapped = !GetParam().wrapped;
    EXPECT_EQ(pricelist::findShownRow(table, order, matcher, GetParam().from, GetParam().forward, wrapped),
              GetParam().found);
    EXPECT_EQ(wrapped, GetParam().wrapped);

    wrapped = !GetParam().wrapped;
    // The known matches are grid rows of the whole table, in file order, whatever is shown. The
    // order has to turn them into shown rows and leave out the hidden ones.
    EXPECT_EQ(pricelist::findShownRowAmong(table, order, pricelist::matchingRows(table, matcher), GetParam().from,
                                           GetParam().forward, wrapped),
              GetParam().found)
        << "from the matches known";
    EXPECT_EQ(wrapped, GetParam().wrapped) << "from the matches known";
}

// In file order the matches, grid rows 2, 4 and 7, are shown rows 1, 3 and 6; in the order 9 to 1
// they are shown rows 2, 5 and 7. So forward from 8 in the reversed order passes the end and wraps
// to 2. A forward search counts its starting row: from 1 it finds 1.
INSTANTIATE_TEST_SUITE_P(
    RowSearch, FindingRows,
    testing::Values(
        FindCase{"ForwardFromAMatchFindsIt", {}, 1, true, 1, false},
        FindCase{"ForwardToTheNext", {}, 2, true, 3, false},
        FindCase{"ForwardWrapsToTheTop", {}, 7, true, 1, true},
        FindCase{"ForwardPastTheLastRowWraps", {}, 9, true, 1, true},
        FindCase{"ForwardBeforeTheFirstRowStartsAtTheTop", {}, -1, true, 1, false},
        FindCase{"BackwardToThePrevious", {}, 5, false, 3, false},
        FindCase{"BackwardWrapsToTheBottom", {}, 0, false, 6, true},
        FindCase{"BackwardBeforeTheFirstRowWraps", {}, -1, false, 6, true},
        FindCase{"BackwardPastTheLastRowStartsAtTheBottom", {}, 20, false, 6, false},
        FindCase{"SortedOrderForward", {9, 8, 7, 6, 5, 4, 3, 2, 1}, 0, true, 2, false},
        FindCase{"SortedOrderForwardWraps", {9, 8, 7, 6, 5, 4, 3, 2, 1}, 8, true, 2, true},
        FindCase{"SortedOrderBackwardWraps", {9, 8, 7, 6, 5, 4, 3, 2, 1}, 1, false, 7, true},
        FindCase{"FilteredOrder", {2, 4, 7}, 1, true, 1, false},
        FindCase{"FilteredOrderWithoutAMatch", {1, 3}, 0, true, -1, false},
        FindCase{"OnlyMatchIsTheRowBefore", {1, 2, 3}, 2, true, 1, true}),
    pricelist::test::CaseName());

// Far from the start, a long order out of file order is looked at another way than near it.
TEST(RowSearch, FindsFarRowsOfALongSortedOrder)
{
    constexpr int DataRows = 10000;
    PriceTable table;
    table.setRow(0, pricelist::test::Captions);
    for (int row = 1; row <= DataRows; ++row)
        table.setRow(row, {row == 3 || row == 9000 ? "Treffer" : "nichts", "", "", "", "", ""});
    table.setRowCount(DataRows + 1);
    std::vector<int> reversed;
    for (int row = DataRows; row >= 1; --row)
        reversed.push_back(row);
    RowOrder order;
    order.setRows(reversed); // shown row i is grid row 10000 - i: the matches are shown rows 1000 and 9997
    const TextMatcher matcher("treffer");

    bool wrapped = true;
    // Each of these four searches starts right beside a match, on the side leading away from it,
    // so it must cross thousands of rows or wrap to reach the other one.
    EXPECT_EQ(pricelist::findShownRow(table, order, matcher, 1001, true, wrapped), 9997);
    EXPECT_FALSE(wrapped);
    EXPECT_EQ(pricelist::findShownRow(table, order, matcher, 9998, true, wrapped), 1000);
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(pricelist::findShownRow(table, order, matcher, 9996, false, wrapped), 1000);
    EXPECT_FALSE(wrapped);
    EXPECT_EQ(pricelist::findShownRow(table, order, matcher, 999, false, wrapped), 9997);
    EXPECT_TRUE(wrapped);

    // Grid row 3 moves up one place, from shown row 9997 to 9996, and is now the only match shown.
    reversed.erase(reversed.begin() + 1000); // a filter that hides grid row 9000
    order.setRows(reversed);
    EXPECT_EQ(pricelist::findShownRow(table, order, matcher, 0, false, wrapped), 9996);
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(pricelist::findShownRow(table, order, matcher, 9997, true, wrapped), 9996); // only the row before
    EXPECT_TRUE(wrapped);
    // Grid row 9000 is a known match but no longer shown, so it must be passed over.
    EXPECT_EQ(pricelist::findShownRowAmong(table, order, {3, 9000}, 9997, true, wrapped), 9996);
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(pricelist::filteredRows(table, reversed, matcher), std::vector<int>{3});
    // Grid row 3 goes with them, so the order no longer shows a match and the search below must
    // end with -1, not circle on.
    reversed.pop_back(), reversed.pop_back(), reversed.pop_back(); // and grid rows 1 to 3
    order.setRows(reversed);
    EXPECT_EQ(pricelist::findShownRow(table, order, matcher, 5000, true, wrapped), -1);
}

struct RankCase
{
    const char *behaviour;
    std::vector<int> order; // empty: file order
    int shownRow;
    // Matches strictly above the row; a match on the row itself is not counted.
    int before;
};

class Ranking : public testing::TestWithParam<RankCase> { };

// Grid rows 2, 4 and 7 match.
TEST_P(Ranking, CountsTheMatchesShownAbove)
{
    RowOrder order;
    if (!GetParam().order.empty())
        order.setRows(GetParam().order);
    EXPECT_EQ(pricelist::matchesShownBefore(order, {2, 4, 7}, GetParam().shownRow), GetParam().before);
}

// In {7, 1, 4, 2, 3} the rows above shown row 3 are 7, 1 and 4, of which 7 and 4 match: 2. In {4,
// 7} the match in row 2 is not shown and adds nothing.
INSTANTIATE_TEST_SUITE_P(
    RowSearch, Ranking,
    testing::Values(
        RankCase{"FileOrderFirstRow", {}, 0, 0},
        RankCase{"FileOrderOnAMatch", {}, 3, 1},  // grid row 4
        RankCase{"FileOrderPastAMatch", {}, 4, 2}, // grid row 5
        RankCase{"FileOrderBelowAll", {}, 20, 3},
        RankCase{"SortedOrder", {7, 1, 4, 2, 3}, 3, 2},
        RankCase{"SortedOrderOnTheFirst", {7, 1, 4, 2, 3}, 0, 0},
        RankCase{"FilteredOrderSkipsUnshownMatches", {4, 7}, 1, 1}),
    pricelist::test::CaseName());

TEST(RowSearch, FindsNothingWithoutTextOrRows)
{
    bool wrapped = true;
    // An empty matcher finds nothing, and the flag, true beforehand, must still be cleared.
    EXPECT_EQ(pricelist::findShownRow(sampleTable(), RowOrder(), TextMatcher(), 0, true, wrapped), -1);
    EXPECT_FALSE(wrapped);
    RowOrder none;
    none.setRows({});
    EXPECT_EQ(pricelist::findShownRow(sampleTable(), none, TextMatcher("a"), 0, true, wrapped), -1);
    EXPECT_EQ(pricelist::findShownRow(PriceTable(), RowOrder(), TextMatcher("a"), 0, false, wrapped), -1);
}

TEST(RowSearch, OccurrencesInAPartOfACellAreThoseOfTheWholeCell)
{
    // "aa" in "aaaaaaa" marks 0-2, 2-4, 4-6: a part of the cell keeps that division.
    const TextMatcher matcher("aa");
    const std::string cell(7, 'a');
    Ranges part;
    // Bytes 3 and 4 are asked for, and both ranges touching them come back whole, not cut to the
    // part. Byte 6 alone gives nothing: it is the seventh "a", left without a partner.
    matcher.occurrences(cell, 3, 5, part);
    EXPECT_EQ(part, (Ranges{{2, 4}, {4, 6}}));
    matcher.occurrences(cell, 6, 7, part);
    EXPECT_EQ(part, Ranges{});
    matcher.occurrences(cell, 0, 1, part);
    EXPECT_EQ(part, (Ranges{{0, 2}}));

    // A cell of megabytes of the letter looked for: only what is in view, however long it is.
    const std::string huge(8 << 20, 'X');
    const TextMatcher x("x");
    x.occurrences(huge, 100, 140, part);
    // One range for each of the 40 bytes from 100 to 139, out of eight million that would match.
    EXPECT_EQ(part.size(), 40u);
    EXPECT_EQ(part.front(), (std::pair<std::size_t, std::size_t>{100, 101}));
}

struct CountCase
{
    const char *behaviour;
    std::string needle;
    std::vector<int> matches;
};

class PiecewiseCount : public testing::TestWithParam<CountCase> { };

// Rows of several mebibytes between short ones, a match near a long cell's end or reaching over
// a piece's edge: the count stops after every piece and still finds what one pass finds.
TEST_P(PiecewiseCount, StopsInsideLongRowsAndCountsAsOnePass)
{
    std::string longCell(3 * pricelist::MatchCount::PieceBytes + 5, 'X');
    // Two bytes on each side of the edge: "ed" ends the first piece and "ge" begins the second.
    longCell.replace(pricelist::MatchCount::PieceBytes - 2, 4, "edge"); // over the first piece's end
    // The last three of the five bytes beyond the third piece. The cell stops at "end", so the
    // needle "ende" must not find this row.
    longCell.replace(longCell.size() - 3, 3, "end");
    const PriceTable table = tableOf({
        pricelist::test::Captions,
        {"Schraube", "A-1", "", "", "", ""},
        {"lang", "", longCell, "", "", ""},
        {"Mutter", "A-2", "end", "", "", ""},
        {"", "", "", std::string(2 * pricelist::MatchCount::PieceBytes, 'Y'), "", "Ende"},
    });

    // The count remembers where it stopped, so one object and one result list serve all calls. The
    // matcher is built anew each time and carries nothing over.
    pricelist::MatchCount count;
    std::vector<int> matches;
    int pieces = 0;
    // countOn returns false while rows or parts of a row remain and true once it is through, which
    // ends the loop.
    while (!count.countOn(table, TextMatcher(GetParam().needle), table.rowCount(), matches, [] { return true; }))
        ++pieces;
    EXPECT_EQ(matches, GetParam().matches);
    EXPECT_EQ(matches, pricelist::matchingRows(table, TextMatcher(GetParam().needle)));
    EXPECT_GE(pieces, 2) << "a long row is looked into a piece at a time";
    EXPECT_EQ(count.checkedUpTo(), table.rowCount());
}

// The needle "x" occurs millions of times in row 2, over several pieces, yet the row is listed
// once.
INSTANTIATE_TEST_SUITE_P(
    RowSearch, PiecewiseCount,
    testing::Values(CountCase{"AtTheEndOfALongCell", "end", {2, 3, 4}},
                    CountCase{"OverAPiecesEdge", "edge", {2}},
                    CountCase{"EveryLetter", "x", {2}},
                    CountCase{"Nowhere", "q", {}},
                    CountCase{"AfterALongCellOfTheSameRow", "ende", {4}}),
    pricelist::test::CaseName());

} // namespace
