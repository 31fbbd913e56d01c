/*
 * Checks how a price list gets its date and how lists are then ordered and labelled. The date
 * comes from the file name if one can be read there, otherwise from the modification time. Dated
 * lists are sorted into an order of indices, and their dates become labels just long enough to
 * tell months or days apart.
 */
#include "pricelist/history/ListDate.h"

#include "CaseNames.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using pricelist::test::PrintTo;

using pricelist::DatedName;
using pricelist::ListDate;

struct NameCase
{
    const char *behaviour;
    const char *fileName;
    std::optional<ListDate> date;
};

class DateInName : public testing::TestWithParam<NameCase> { };

TEST_P(DateInName, ReadsTheDate)
{
    const NameCase &c = GetParam();
    EXPECT_EQ(pricelist::dateInFileName(c.fileName), c.date);
}

// The form counts before the position: a year with a month beats a bare year on either side of it.
// Within a form the first real date wins, so "2024-13 2023-11 2022-10" gives November 2023. An
// impossible date falls back to a shorter form, 2024-02-30 to February and 2024-13 to the year,
// but a run of digits is taken whole or not at all: 20241301 doesn't even give 2024.
INSTANTIATE_TEST_SUITE_P(
    ListDate, DateInName,
    testing::Values(
        NameCase{"FullIsoDate", "preise-2024-03-15.txt", ListDate{2024, 3, 15}},
        NameCase{"YearAndMonthIsTheFirstDay", "preise-2023-07.txt", ListDate{2023, 7, 1}},
        NameCase{"UnderscoreMonth", "preise_2023_01.txt", ListDate{2023, 1, 1}},
        NameCase{"EightDigits", "preise20240315.txt", ListDate{2024, 3, 15}},
        NameCase{"GermanDate", "Preisliste 15.03.2024.txt", ListDate{2024, 3, 15}},
        NameCase{"GermanMonth", "Preisliste 03.2024.txt", ListDate{2024, 3, 1}},
        NameCase{"YearAloneIsFirstOfJanuary", "preise2024.txt", ListDate{2024, 1, 1}},
        NameCase{"NoDate", "preise.txt", std::nullopt},
        NameCase{"NoDigitsAtAll", "", std::nullopt},
        NameCase{"LongDigitRunHoldsNoDate", "123456789.txt", std::nullopt},
        NameCase{"NineDigitsAreNoEightDigitDate", "liste-202403151.txt", std::nullopt},
        NameCase{"FiveDigitsAreNoYear", "liste-20245.txt", std::nullopt},
        NameCase{"YearOutOfRange", "liste-4711.txt", std::nullopt},
        NameCase{"MonthThirteenFallsBackToTheYear", "preise-2024-13.txt", ListDate{2024, 1, 1}},
        NameCase{"ImpossibleDayFallsBackToTheMonth", "preise-2024-02-30.txt", ListDate{2024, 2, 1}},
        NameCase{"LeapDay", "preise-2024-02-29.txt", ListDate{2024, 2, 29}},
        NameCase{"NoLeapDayIn2023", "preise-2023-02-29.txt", ListDate{2023, 2, 1}},
        NameCase{"NoLeapDayIn1900", "preise-1900-02-29.txt", ListDate{1900, 2, 1}},
        NameCase{"ImpossibleEightDigitsHoldNoYear", "preise-20241301.txt", std::nullopt},
        NameCase{"ImpossibleGermanDateFallsBackToItsMonth", "liste 32.03.2024.txt", ListDate{2024, 3, 1}},
        NameCase{"IsoDatePreferredToALaterYear", "2019-05 bis 2024.txt", ListDate{2019, 5, 1}},
        NameCase{"MonthFormPreferredToAnEarlierYear", "2019 neu 2024-06.txt", ListDate{2024, 6, 1}},
        NameCase{"FirstRealDateOfAFormWins", "2024-13 2023-11 2022-10.txt", ListDate{2023, 11, 1}},
        NameCase{"OnlyTheFileNameCounts", "/archiv/2019-01/preise.txt", std::nullopt},
        NameCase{"FileNameOfAPath", "/archiv/2019-01/preise-2022-04.txt", ListDate{2022, 4, 1}},
        NameCase{"GermanDateNeedsTwoDigits", "liste 1.3.2024.txt", ListDate{2024, 1, 1}}),
    pricelist::test::CaseName());

TEST(ListDate, RealDates)
{
    // A century year is a leap year only if 400 divides it: 2000 is, 2100 is not.
    EXPECT_TRUE(pricelist::isRealDate(2000, 2, 29));
    EXPECT_FALSE(pricelist::isRealDate(2100, 2, 29));
    EXPECT_TRUE(pricelist::isRealDate(2024, 12, 31));
    EXPECT_FALSE(pricelist::isRealDate(2024, 4, 31));
    EXPECT_FALSE(pricelist::isRealDate(2024, 0, 1));
    EXPECT_FALSE(pricelist::isRealDate(2024, 1, 0));
}

TEST(ListDate, NameBeforeModificationTime)
{
    // Noon UTC is that day in every time zone from UTC-12 to UTC+11.
    const std::time_t noon = 1717502400; // 2024-06-04 12:00 UTC
    // The name wins although the modification time is more than a year later.
    EXPECT_EQ(pricelist::listDate("preise-2023-01.txt", noon), (ListDate{2023, 1, 1}));
    EXPECT_EQ(pricelist::listDate("preise.txt", noon), (ListDate{2024, 6, 4}));
}

TEST(ListDate, ModificationTimeOfAFile)
{
    const testfiles::ScratchDir dir;
    const std::string path = dir.file("preise.txt", "x");
    const utimbuf times{1717502400, 1717502400};
    // Without this the file would keep the time of its creation, and the comparison below would
    // mean nothing.
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
    EXPECT_EQ(pricelist::modificationTime(path), std::optional<std::time_t>(1717502400));
    // A missing file gives no time at all, not time zero, which would pass for a date in 1970.
    EXPECT_EQ(pricelist::modificationTime(dir.path("fehlt.txt")), std::nullopt);
}

TEST(ListDate, OrderByDateThenName)
{
    const std::vector<DatedName> lists = {
        {{2024, 1, 1}, "b.txt"}, {{2023, 7, 1}, "z.txt"}, {{2024, 1, 1}, "a.txt"},
        {{2023, 1, 1}, "y.txt"}, {{2024, 1, 1}, "a.txt"},
    };
    // The result holds indices into the input, oldest first. Three lists share 2024-01-01: both
    // "a.txt" come before "b.txt", and the equal pair keeps its input order, 2 before 4.
    EXPECT_EQ(pricelist::dateOrder(lists), (std::vector<std::size_t>{3, 1, 2, 4, 0}));
    EXPECT_TRUE(pricelist::dateOrder({}).empty());
}

struct LabelCase
{
    const char *behaviour;
    std::vector<ListDate> dates;
    // One label for each date, in the same order.
    std::vector<std::string> labels;
};

class DateLabels : public testing::TestWithParam<LabelCase> { };

TEST_P(DateLabels, LabelsEveryList)
{
    EXPECT_EQ(pricelist::dateLabels(GetParam().dates), GetParam().labels);
}

// The form is chosen for all lists together: two dates in July 2023 give January its day as well,
// 01.01.2023. Two lists of the same day keep equal labels, as no longer form is tried.
INSTANTIATE_TEST_SUITE_P(
    ListDate, DateLabels,
    testing::Values(
        LabelCase{"MonthsWhenAllDiffer", {{2023, 1, 1}, {2023, 7, 15}, {2025, 3, 31}}, {"01.2023", "07.2023", "03.2025"}},
        LabelCase{"DaysForAllWhenTwoShareAMonth", {{2023, 1, 1}, {2023, 7, 1}, {2023, 7, 20}},
                  {"01.01.2023", "01.07.2023", "20.07.2023"}},
        LabelCase{"SameMonthOfAnotherYearIsNoClash", {{2023, 7, 1}, {2024, 7, 1}}, {"07.2023", "07.2024"}},
        LabelCase{"SameDayTwice", {{2024, 2, 29}, {2024, 2, 29}}, {"29.02.2024", "29.02.2024"}},
        LabelCase{"NoLists", {}, {}}),
    pricelist::test::CaseName());

} // namespace
