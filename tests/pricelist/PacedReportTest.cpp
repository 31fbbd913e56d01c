/*
 * Checks how PacedReport spaces out the calls of its callback: a change is reported at once when
 * the interval allows, and otherwise stays pending until flush() or now() takes it. The tests
 * count calls under an interval of an hour or of zero, so the counts do not hang on how fast they
 * run.
 */
#include "pricelist/PacedReport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using pricelist::PacedReport;

// An interval no test outlasts: only the first change is due at once.
constexpr auto Long = std::chrono::hours(1);

TEST(PacedReport, TheFirstChangeIsReportedAndTheNextWaitForTheInterval)
{
    int reports = 0;
    PacedReport report([&] { ++reports; }, Long);
    report.changed();
    EXPECT_EQ(reports, 1);
    report.changed();
    report.changed();
    EXPECT_EQ(reports, 1);
}

TEST(PacedReport, FlushReportsAChangeLeftUnreportedOnce)
{
    int reports = 0;
    PacedReport report([&] { ++reports; }, Long);
    report.flush();
    EXPECT_EQ(reports, 0); // nothing changed
    report.changed();
    report.flush();
    EXPECT_EQ(reports, 1); // the change was reported already
    report.changed();
    report.flush();
    EXPECT_EQ(reports, 2);
    report.flush();
    EXPECT_EQ(reports, 2);
}

TEST(PacedReport, NowReportsWhateverTheIntervalAndTakesAPendingChangeAlong)
{
    int reports = 0;
    PacedReport report([&] { ++reports; }, Long);
    report.changed();
    report.changed();
    // The first changed() made call 1 and this makes call 2, which covers the second changed()
    // too: the flush below finds nothing left.
    report.now();
    EXPECT_EQ(reports, 2);
    report.flush();
    EXPECT_EQ(reports, 2);
    report.now();
    EXPECT_EQ(reports, 3);
}

TEST(PacedReport, EveryChangeIsDueOnceTheIntervalHasPassed)
{
    int reports = 0;
    PacedReport report([&] { ++reports; }, std::chrono::steady_clock::duration::zero());
    for (int i = 0; i < 5; ++i)
        report.changed();
    EXPECT_EQ(reports, 5);
}

TEST(PacedReport, WithoutAReportNothingIsCalled)
{
    PacedReport report;
    report.changed();
    report.now();
    report.flush();
    SUCCEED();
}

} // namespace
