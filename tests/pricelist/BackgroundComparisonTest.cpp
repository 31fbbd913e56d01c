/*
 * Compares a small newer table with older lists written to scratch files, and checks the result,
 * the messages and the lists of each outcome. Some tests construct a comparison, which works on
 * its own thread and is polled until its outcome can be taken. The others call run(), which hands
 * the outcome straight back. The number of rows passed beside the table decides how much of it
 * counts as the newer list.
 */
#include "pricelist/BackgroundComparison.h"
#include "pricelist/Messages.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using pricelist::BackgroundComparison;
using pricelist::Change;
using pricelist::ChosenFile;
using pricelist::LoadResult;
using pricelist::PriceTable;

// Sets the field order for the older lists below: the price is the ninth field, so an article line
// has seven commas between number and price.
const std::string Captions = "Bezeichnung,Nummer,Beschreibung,Hinweis,,,,,Preis,Brutto,\n";

ChosenFile chosen(const std::string &path)
{
    return ChosenFile{path, path};
}

// The newer list as the window's table holds it.
PriceTable newerList()
{
    PriceTable table;
    table.setRow(0, {"Bezeichnung", "Nummer", "Beschreibung", "Hinweis", "Preis", "Brutto"});
    table.setRow(1, {"Schraube", "1", "", "", "2,00 \x80 ", ""});
    table.setRow(2, {"Neu", "2", "", "", "", ""});
    // setRow leaves the row count alone, so without this the rows would be stored but not counted.
    table.setRowCount(3);
    return table;
}

// The outcome is taken only once done() is true. The wait has no limit, so a comparison that never
// finished would hang the test.
BackgroundComparison::Outcome runToTheEnd(BackgroundComparison &comparison)
{
    while (!comparison.done())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return comparison.take();
}

} // namespace

// The older list goes through the loader's rules: its prices are shown as the grid shows
// them, so that they compare with the newer list's cells.
TEST(BackgroundComparison, ReadsTheOlderListAsALoadAndCompares)
{
    testfiles::ScratchDir dir;
    // The file holds 1\,00, where the backslash keeps the comma from ending the field. Against the
    // newer list, Schraube rises from 1,00 to 2,00, Neu is missing here and Weg is found only
    // here.
    const std::string older = dir.file("alt.txt", Captions + "Schraube,1,,,,,,,1\\,00,,\r\nWeg,3,,,,,,,,,\r\n");
    auto newer = std::make_shared<PriceTable>(newerList());
    BackgroundComparison comparison(newer, newer->rowCount(), chosen(older));
    const BackgroundComparison::Outcome outcome = runToTheEnd(comparison);

    EXPECT_EQ(outcome.result, LoadResult::Loaded);
    EXPECT_TRUE(outcome.messages.empty()); // a list that was read says so in the label
    ASSERT_TRUE(outcome.lists);
    const pricelist::PriceComparison &compared = outcome.lists->comparison;
    EXPECT_EQ(compared.change(1), Change::PriceUp);
    EXPECT_EQ(compared.previousPrice(1), "1,00 \x80 ");
    EXPECT_EQ(compared.change(2), Change::Added);
    // Gone articles are numbered on from the newer list's rows: those are 0 to 2, so Weg becomes
    // row 3.
    EXPECT_EQ(compared.change(3), Change::Removed);
    // removedRows() gives rows of the older table, which is why the name is looked up there.
    EXPECT_EQ(outcome.lists->older.cell(0, compared.removedRows().at(0)), "Weg");
    EXPECT_EQ(outcome.lists->changedRows, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(comparison.lineIndex(), 2);
}

// Rows behind the newer list's own, an earlier comparison's gone articles, are left out.
TEST(BackgroundComparison, ComparesOnlyTheNewerListsOwnRows)
{
    testfiles::ScratchDir dir;
    const std::string older = dir.file("alt.txt", Captions + "Schraube,1,,,,,,,2\\,00,,\n");
    auto newer = std::make_shared<PriceTable>(newerList());
    newer->setRow(3, {"Entfallen", "9", "", "", "", ""});
    newer->setRowCount(4);
    // Four rows are shown but only 3 are passed, so rows 0 to 2 take part. Were row 3 compared as
    // well, article 9 would count as a second one added beside Neu.
    const BackgroundComparison::Outcome outcome = BackgroundComparison::run(*newer, 3, chosen(older));
    ASSERT_TRUE(outcome.lists);
    EXPECT_EQ(outcome.lists->comparison.rowCount(), 3);
    EXPECT_EQ(outcome.lists->comparison.counts().added, 1);
    EXPECT_EQ(outcome.lists->comparison.counts().removed, 0);
}

TEST(BackgroundComparison, AnOlderListThatCannotBeOpenedIsSaidAndNotCompared)
{
    testfiles::ScratchDir dir;
    const PriceTable newer = newerList();
    std::filesystem::create_directory(dir.path("ordner"));
    // The first path names nothing and the second a directory, which exists but is no readable
    // list; both must end alike.
    for (const std::string &path : {dir.path("fehlt.txt"), dir.path("ordner")}) {
        const BackgroundComparison::Outcome outcome = BackgroundComparison::run(newer, newer.rowCount(), chosen(path));
        EXPECT_EQ(outcome.result, LoadResult::CannotOpen) << path;
        EXPECT_EQ(outcome.messages, std::vector<std::string>{pricelist::messages::cannotOpenText(path)}) << path;
        EXPECT_FALSE(outcome.lists) << path;
    }
}

TEST(BackgroundComparison, StopsWhenAsked)
{
    testfiles::ScratchDir dir;
    const std::string older = dir.file("alt.txt", Captions + "Schraube,1,,,,,,,1\\,00,,\n");
    const PriceTable newer = newerList();
    std::stop_source stop;
    // Requested before the run starts, so the outcome does not depend on how far the comparison
    // would have got.
    stop.request_stop();
    const BackgroundComparison::Outcome outcome =
        BackgroundComparison::run(newer, newer.rowCount(), chosen(older), nullptr, stop.get_token());
    EXPECT_EQ(outcome.result, LoadResult::Abandoned);
    EXPECT_TRUE(outcome.messages.empty());
    EXPECT_FALSE(outcome.lists);
}

// The thread holds the newer table while it works, and lets go of it when it is gone.
TEST(BackgroundComparison, LetsGoOfTheTableWhenGone)
{
    testfiles::ScratchDir dir;
    std::string lines = Captions;
    // A long list makes it likely that the thread is still at work when the comparison is
    // destroyed.
    for (int i = 0; i < 100000; ++i)
        lines += "Artikel," + std::to_string(i) + ",,,,,,,1\\,00,,\n";
    const std::string older = dir.file("lang.txt", lines);
    auto newer = std::make_shared<PriceTable>(newerList());
    {
        // Neither waited for nor taken: the end of this block destroys it at once.
        BackgroundComparison comparison(newer, newer->rowCount(), chosen(older));
    }
    // Only the test's own pointer may be left as soon as the destructor has returned.
    EXPECT_EQ(newer.use_count(), 1);
}
