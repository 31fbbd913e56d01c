/*
 * Runs a small table through copiedText and compares the whole result: a caption line, then one
 * line per requested row, cells parted by tabs and lines ended by a newline. The table's bytes are
 * Windows-1252, the expected text is UTF-8.
 */
#include "pricelist/copy/CopyText.h"

#include "TableRows.h"
#include "CaseNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pricelist::test::PrintTo;

using pricelist::test::tableOf;

// Literals are split after \xfc and \xad because a hex escape would swallow the following b as
// another digit. The length 4 keeps the zero byte and what follows it.
const pricelist::PriceTable Table = tableOf({
    pricelist::test::Captions,
    {"Holzschraube M4", "A-100", "verzinkt", "", "4,95 \x80 ", "5,89 \x80 "},
    {"D\xfc" "bel", "A-101", "Ma\xdf: 6\tmm", "zwei\r\nZeilen", "", "auf Anfrage"},
    {"\x84Neu\x93 \x96 \x8a", std::string("a\0b\x01", 4), "Fu\xad" "ball", "", "", ""},
});

struct CopyCase
{
    const char *behaviour;
    std::vector<int> rows;
    std::string text;
};

class Copying : public testing::TestWithParam<CopyCase> { };

TEST_P(Copying, CopiesTheRowsAsShown)
{
    EXPECT_EQ(pricelist::copiedText(Table, GetParam().rows), GetParam().text);
}

const std::string CaptionLine = "Bezeichnung\tArtikelnr.\tBeschreibung\tHinweis\tPreis\tPreis brutto\n";

INSTANTIATE_TEST_SUITE_P(
    CopyText, Copying,
    testing::Values(
        CopyCase{"OnlyCaptionsWithoutRows", {}, CaptionLine},
        CopyCase{"PricesWithTheirEuroSign", {1}, CaptionLine + "Holzschraube M4\tA-100\tverzinkt\t\t4,95 \u20ac \t5,89 \u20ac \n"},
        CopyCase{"TabsAndLineBreaksBecomeSpaces", {2},
                 CaptionLine + "D\u00fc" "bel\tA-101\tMa\u00df: 6 mm\tzwei  Zeilen\t\tauf Anfrage\n"},
        CopyCase{"SignsAndControlsAsOnScreen", {3},
                 CaptionLine + "\u201eNeu\u201c \u2013 \u0160\ta\u2400b\u2401\tFu-ball\t\t\t\n"},
        CopyCase{"RowsInTheGivenOrder", {2, 1},
                 CaptionLine + "D\u00fc" "bel\tA-101\tMa\u00df: 6 mm\tzwei  Zeilen\t\tauf Anfrage\n"
                     + "Holzschraube M4\tA-100\tverzinkt\t\t4,95 \u20ac \t5,89 \u20ac \n"}),
    pricelist::test::CaseName());

TEST(CopyText, TheEmptyRowOfAGridWithoutArticlesIsNoArticle)
{
    const pricelist::PriceTable onlyCaptions = tableOf({
        pricelist::test::Captions,
        {"", "", "", "", "", ""},
    });
    EXPECT_EQ(pricelist::copiedText(onlyCaptions, {1}), CaptionLine);

    // Without captions there is not even a line end to copy.
    const pricelist::PriceTable emptyFile = tableOf({{}, {}});
    EXPECT_EQ(pricelist::copiedText(emptyFile, {1}), "");
    EXPECT_EQ(pricelist::copiedText(emptyFile, {}), "");
}

} // namespace
