#include "pricelist/compare/BackgroundComparison.h"
#include "pricelist/read/Messages.h"

#include "TestFiles.h"
#include "CaseNames.h"
#include "PlainTableHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using pricelist::test::PrintTo;

using pricelist::BackgroundComparison;
using pricelist::Change;
using pricelist::ChosenFile;
using pricelist::LoadResult;
using pricelist::PriceTable;

const std::string Captions = "Bezeichnung,Nummer,Beschreibung,Hinweis,,,,,Preis,Brutto,\n";

using pricelist::test::chosen;

// The newer list as the window's table holds it.
PriceTable newerList()
{
    PriceTable table;
    table.setRow(0, {"Bezeichnung", "Nummer", "Beschreibung", "Hinweis", "Preis", "Brutto"});
    table.setRow(1, {"Schraube", "1", "", "", "2,00 \x80 ", ""});
    table.setRow(2, {"Neu", "2", "", "", "", ""});
    table.setRowCount(3);
    return table;
}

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
    EXPECT_EQ(compared.change(3), Change::Removed);
    EXPECT_EQ(outcome.lists->older.cell(0, compared.removedRows().at(0)), "Weg");
    EXPECT_EQ(outcome.lists->changedRows, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(comparison.lineIndex(), 2);
}

// The window is told of the line read, and of the end after everything else.
TEST(BackgroundComparison, ReportsTheLineReadThenItsEndOnce)
{
    testfiles::ScratchDir dir;
    const std::string older = dir.file("alt.txt", Captions + "Schraube,1,,,,,,,1\\,00,,\r\nWeg,3,,,,,,,,,\r\n");
    auto newer = std::make_shared<PriceTable>(newerList());
    std::mutex mutex;
    std::string reports; // 'p' progress, 'd' done, in the order they came
    const auto record = [&](char report) {
        const std::lock_guard lock(mutex);
        reports.push_back(report);
    };
    {
        BackgroundComparison comparison(newer, newer->rowCount(), chosen(older), {}, [&] { record('d'); },
                                        [&] { record('p'); });
        EXPECT_TRUE(runToTheEnd(comparison).lists);
    }
    EXPECT_GE(reports.size(), 2u) << reports;
    EXPECT_EQ(reports.find('d'), reports.size() - 1) << reports;
}

// Rows behind the newer list's own, an earlier comparison's gone articles, are left out.
TEST(BackgroundComparison, ComparesOnlyTheNewerListsOwnRows)
{
    testfiles::ScratchDir dir;
    const std::string older = dir.file("alt.txt", Captions + "Schraube,1,,,,,,,2\\,00,,\n");
    auto newer = std::make_shared<PriceTable>(newerList());
    newer->setRow(3, {"Entfallen", "9", "", "", "", ""});
    newer->setRowCount(4);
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
    stop.request_stop();
    const BackgroundComparison::Outcome outcome =
        BackgroundComparison::run(newer, newer.rowCount(), chosen(older), nullptr, stop.get_token());
    EXPECT_EQ(outcome.result, LoadResult::Stopped);
    EXPECT_TRUE(outcome.messages.empty());
    EXPECT_FALSE(outcome.lists);
}

// The thread holds the newer table while it works, and lets go of it when it is gone.
TEST(BackgroundComparison, LetsGoOfTheTableWhenGone)
{
    testfiles::ScratchDir dir;
    std::string lines = Captions;
    for (int i = 0; i < 100000; ++i)
        lines += "Artikel," + std::to_string(i) + ",,,,,,,1\\,00,,\n";
    const std::string older = dir.file("lang.txt", lines);
    auto newer = std::make_shared<PriceTable>(newerList());
    {
        BackgroundComparison comparison(newer, newer->rowCount(), chosen(older));
    }
    EXPECT_EQ(newer.use_count(), 1);
}

namespace {

// Two lists that share no article, as large as a step of the comparison needs to look at its
// stop request on the way: every row "neu" or "entfallen".
struct DisjointLists
{
    DisjointLists()
    {
        const auto fill = [](PriceTable &table, int articles, const char *prefix) {
            table.setRow(0, {"Bezeichnung", "Nummer", "Beschreibung", "Hinweis", "Preis", "Brutto"});
            for (int row = 1; row <= articles; ++row) {
                const std::string number = prefix + std::to_string(row);
                const std::string price = std::to_string(row % 997) + ",00 \x80 ";
                table.setRow(row, {"Artikel", number, "", "", price, ""});
            }
            table.setRowCount(articles + 1);
        };
        fill(newer, 20000, "N-");
        fill(*older, 40000, "A-");
    }

    PriceTable newer;
    std::shared_ptr<PriceTable> older = std::make_shared<PriceTable>();
};

struct StepCase
{
    const char *name;
    // Runs the step on a comparison of DisjointLists with `stop`; true when it gave up.
    std::function<bool(DisjointLists &, const pricelist::PriceComparison &, const std::stop_token &)> gaveUp;
};

class StoppingLate : public testing::TestWithParam<StepCase>
{
};

// Escape late in a comparison of millions of rows waits for the step at work: each of them
// looks at the stop request as it goes, and gives up once it is made.
TEST_P(StoppingLate, EveryStepGivesUpOnceAsked)
{
    DisjointLists lists;
    const std::optional<pricelist::PriceComparison> comparison = pricelist::PriceComparison::compare(lists.newer, *lists.older);
    ASSERT_TRUE(comparison);
    std::stop_source going;
    EXPECT_FALSE(GetParam().gaveUp(lists, *comparison, going.get_token())) << "without a stop request";
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_TRUE(GetParam().gaveUp(lists, *comparison, stopped.get_token())) << "asked to stop";
}

INSTANTIATE_TEST_SUITE_P(
    BackgroundComparison, StoppingLate,
    testing::Values(
        StepCase{"Pairing", [](DisjointLists &lists, const pricelist::PriceComparison &, const std::stop_token &stop) {
                     return !pricelist::PriceComparison::compare(lists.newer, *lists.older, stop);
                 }},
        StepCase{"ChangeSort", [](DisjointLists &, const pricelist::PriceComparison &comparison, const std::stop_token &stop) {
                     return !pricelist::ChangeSort(comparison, stop, 2).complete();
                 }},
        StepCase{"PreviousPriceSort", [](DisjointLists &, const pricelist::PriceComparison &comparison, const std::stop_token &stop) {
                     return !pricelist::previousPriceSort(comparison, stop, 2).complete();
                 }},
        StepCase{"ChangedRows", [](DisjointLists &, const pricelist::PriceComparison &comparison, const std::stop_token &stop) {
                     return comparison.changedRows(stop).empty();
                 }},
        StepCase{"ComparedLists", [](DisjointLists &lists, const pricelist::PriceComparison &, const std::stop_token &stop) {
                     std::optional<pricelist::PriceComparison> comparison =
                         pricelist::PriceComparison::compare(lists.newer, *lists.older);
                     PriceTable older = std::move(*lists.older);
                     return !pricelist::ComparedLists(std::move(older), std::move(*comparison), stop, 2).complete();
                 }},
        StepCase{"LendingTheGoneArticles", [](DisjointLists &lists, const pricelist::PriceComparison &comparison, const std::stop_token &stop) {
                     return !PriceTable::lendRows(lists.older, comparison.removedRows(), comparison.newerRowCount(), stop);
                 }}),
    pricelist::test::CaseName());

} // namespace

// What the window takes in one step: the gone articles lent by the older list's table, ready
// to be shown behind the newer rows, and how wide the added columns' texts are.
TEST(BackgroundComparison, HandsOverTheGoneArticlesAndTheAddedTextsWidths)
{
    testfiles::ScratchDir dir;
    const std::string older = dir.file("alt.txt", Captions + "Schraube,1,,,,,,,1\\,00,,\r\nWeg,3,,,,,,,,,\r\n");
    auto newer = std::make_shared<PriceTable>(newerList());
    pricelist::TextAdvances advances{};
    advances.fill(64);
    BackgroundComparison::Outcome outcome = BackgroundComparison::run(*newer, 3, chosen(older), nullptr, {}, advances);
    ASSERT_TRUE(outcome.lists);
    EXPECT_EQ(outcome.removedRows.firstRow(), 3);
    EXPECT_EQ(outcome.removedRows.rowCount(), 1);
    newer->showLentRows(std::move(outcome.removedRows));
    EXPECT_EQ(newer->rowCount(), 4);
    EXPECT_EQ(newer->cell(0, 3), "Weg");
    EXPECT_EQ(newer->cell(0, 3).data(), outcome.lists->older.cell(0, outcome.lists->comparison.removedRows().at(0)).data());
    // "entfallen" and "Vorher" are the widest: a pixel a byte.
    EXPECT_EQ(outcome.lists->widestChange, 9 * 64);
    EXPECT_EQ(outcome.lists->widestPreviousPrice, 7 * 64); // "1,00 € " against the caption's 6
}
