// Writing the shown rows to a file: the numbers a workbook holds, CSV fields and sheet names
// (the files themselves in ExportFilesTest.cpp). What the files hold, read back by other
// programs, is tested through the window.

#include "pricelist/export/BackgroundExport.h"
#include "pricelist/export/CsvExport.h"
#include "pricelist/export/Export.h"
#include "pricelist/ReplacingFile.h"
#include "pricelist/export/WorkbookExport.h"

#include "TableRows.h"
#include "CaseNames.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <ostream>

#include <sys/resource.h>
#include <sys/stat.h>

namespace pricelist {
namespace {

using pricelist::test::PrintTo;

namespace fs = std::filesystem;

struct NumberCase
{
    const char *name;
    std::string cell;
    bool percent;
    std::optional<double> value;
    int decimals;
};

class SheetNumbers : public testing::TestWithParam<NumberCase>
{
};

TEST_P(SheetNumbers, AreTheAmountsAsTheListWritesThem)
{
    const NumberCase &testCase = GetParam();
    const std::optional<SheetNumber> number = testCase.percent ? sheetPercent(testCase.cell) : sheetAmount(testCase.cell);
    ASSERT_EQ(number.has_value(), testCase.value.has_value());
    if (number) {
        EXPECT_DOUBLE_EQ(number->value, *testCase.value);
        EXPECT_EQ(number->decimals, testCase.decimals);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cells, SheetNumbers,
    testing::Values(NumberCase{"thousands and cents", "1.234,50", false, 1234.5, 2},
                    NumberCase{"a minus", "-9,00", false, -9.0, 2},
                    NumberCase{"a plus without cents gets two places", "+7", false, 7.0, 2},
                    NumberCase{"three places are kept", "0,125", false, 0.125, 3},
                    NumberCase{"text stays text", "auf Anfrage", false, std::nullopt, 0},
                    NumberCase{"an empty price stays empty", "", false, std::nullopt, 0},
                    NumberCase{"more digits than a double holds stay text", "1234567890123456,7", false, std::nullopt, 0},
                    NumberCase{"a decimal point is no thousands dot", "0.99", false, std::nullopt, 0},
                    NumberCase{"one digit after a dot", "12.5", false, std::nullopt, 0},
                    NumberCase{"dots between single digits", "1.2.3", false, std::nullopt, 0},
                    NumberCase{"sixteen places are shown as sixteen", "0,0000000000000001", false, 1e-16, 16},
                    NumberCase{"more places than a format shows stay text", "0," + std::string(30, '0') + "1", false, std::nullopt, 0},
                    NumberCase{"a rise", "+5,3 %", true, 0.053, 1},
                    NumberCase{"a fall", "-100,0 %", true, -1.0, 1},
                    NumberCase{"no change at all", "0,0 %", true, 0.0, 1},
                    NumberCase{"an unsigned change is no percent", "5,3 %", true, std::nullopt, 0},
                    NumberCase{"a huge percent a double holds", "+999999999999800,0 %", true, 9999999999998.0, 1},
                    NumberCase{"a percent a double cannot hold stays text", "+1234567890123456,7 %", true, std::nullopt, 0},
                    NumberCase{"the sales price's change stays text", "VK +2,9 %", true, std::nullopt, 0},
                    NumberCase{"a word stays text", "neu", true, std::nullopt, 0}),
    [](const testing::TestParamInfo<NumberCase> &info) {
        std::string name = info.param.name;
        std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

TEST(WorkbookSheetName, KeepsWhatASheetNameMayHold)
{
    EXPECT_EQ(workbookSheetName("preise-2026"), "preise-2026");
    EXPECT_EQ(workbookSheetName("a[b]c:d*e?f/g\\h"), "a_b_c_d_e_f_g_h");
    EXPECT_EQ(workbookSheetName("'zitiert'"), "zitiert");
    EXPECT_EQ(workbookSheetName(""), "Preisliste");
    EXPECT_EQ(workbookSheetName("'"), "Preisliste");
    // Control characters make a workbook that spreadsheets refuse to open.
    EXPECT_EQ(workbookSheetName("a\tb\nc\x7F" "d\xC2\x85" "e\xC2\xA0" "f"), "a_b_c_d_e\xC2\xA0" "f");
    // 31 characters, counted as characters: "ä" is two bytes of UTF-8.
    EXPECT_EQ(workbookSheetName("Frühjahrspreisliste für Händler und Großkunden"), "Frühjahrspreisliste für Händler");
}

TEST(CsvField, IsQuotedOnlyWhereItMustBe)
{
    const struct
    {
        std::string_view cell;
        std::string_view field;
    } cases[] = {
        {"Schraube", "Schraube"},
        {"a;b", "\"a;b\""},
        {"Packung \"100\"", "\"Packung \"\"100\"\"\""},
        {"\"", "\"\"\"\""},
        {"", ""},
        {"M\xFC\x80", "M\xC3\xBC\xE2\x82\xAC"}, // Windows-1252 "Mü€" in UTF-8
        {"a,b", "a,b"},
        // What a spreadsheet would run as a formula is kept text by a leading apostrophe.
        {"=HYPERLINK(\"http://x\";\"Hier klicken\")", "\"'=HYPERLINK(\"\"http://x\"\";\"\"Hier klicken\"\")\""},
        {"@SUM(1)", "'@SUM(1)"},
        {"-2+3", "'-2+3"},
        {"+1+1", "'+1+1"},
        {"-", "'-"},
        // A tab or CR is written as on screen (a space, a visible CR), still guarded.
        {"\tx", "' x"},
        {"\rx", "\"'\xE2\x90\x8Dx\""},
        {"=", "'="},
        // A soft hyphen is written as "-".
        {"\xAD" "2+3", "'-2+3"},
        // Amounts stay as the list writes them, and so does a sign inside a text.
        {"-9,00", "-9,00"},
        {"+7", "+7"},
        {"-1.234,5", "-1.234,5"},
        {"+5,3 %", "+5,3 %"},
        {"-1+1 %", "'-1+1 %"},
        {"a=b", "a=b"},
        {"M-4", "M-4"},
    };
    for (const auto &testCase : cases) {
        std::string field;
        appendCsvField(testCase.cell, field);
        EXPECT_EQ(field, testCase.field) << testCase.cell;
    }
}

} // namespace
} // namespace pricelist
