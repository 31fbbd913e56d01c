/*
 * Reads one shown list and several older ones with two threads and checks two things: the prices
 * match those of a single thread, and a stop asked for during the reading ends it without a
 * result. The lists are generated, written to a scratch folder and read back by
 * PriceHistory::read.
 */
#include "pricelist/history/PriceHistory.h"

#include "HistoryLists.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using pricelist::HistoryFile;
using pricelist::PriceHistory;
using pricelist::test::ListArticle;

// Makes pairing hard on purpose: only seven names, numbers that repeat after 1000 articles, and no
// number for every fiftieth. The step moves the prices between lists: article 600 costs 600,5 with
// step 1 and 200,5 with step 2, as 1200 is taken modulo 1000.
std::vector<ListArticle> numberedArticles(int count, int priceStep)
{
    std::vector<ListArticle> articles;
    for (int i = 0; i < count; ++i) {
        const std::string number = i % 50 == 0 ? "" : "N-" + std::to_string(i % 1000);
        articles.push_back({"Artikel " + std::to_string(i % 7), number, std::to_string(i * priceStep % 1000) + ",5",
                            i % 13 == 0 ? "auf Anfrage" : std::to_string(i) + ",99"});
    }
    return articles;
}

// Lists read side by side pair and keep what one thread reading them in turn does.
TEST(PriceHistoryThreads, ListsReadSideBySideAsInTurn)
{
    const testfiles::ScratchDir dir;
    const pricelist::test::ShownList shown =
        pricelist::test::shownList(dir, "preise-2025-03.txt", numberedArticles(3000, 1));
    std::vector<HistoryFile> older;
    // The lists differ in length, from 2500 to 4500 articles, so the threads don't finish in step.
    for (int i = 1; i <= 5; ++i)
        older.push_back(pricelist::test::olderList(dir, "preise-2024-0" + std::to_string(i) + ".txt",
                                                   numberedArticles(2000 + 500 * i, i + 1)));
    const PriceHistory inTurn = pricelist::test::historyOf(shown, older, 1);
    const PriceHistory sideBySide = pricelist::test::historyOf(shown, older, 2);
    // Five older lists and the shown one.
    ASSERT_EQ(sideBySide.lists().size(), 6u);
    for (int list = 0; list < 5; ++list) {
        for (int row = 1; row < shown.table.rowCount(); ++row) {
            for (const int column : {pricelist::PurchasePriceColumn, pricelist::SalesPriceColumn}) {
                ASSERT_EQ(sideBySide.price(shown.table, row, list, column).text, inTurn.price(shown.table, row, list, column).text)
                    << "list " << list << ", row " << row;
            }
        }
    }
}

TEST(PriceHistoryThreads, StoppedFromAnotherThread)
{
    const testfiles::ScratchDir dir;
    const pricelist::test::ShownList shown =
        pricelist::test::shownList(dir, "preise-2025-03.txt", numberedArticles(100, 1));
    std::vector<HistoryFile> older;
    for (int i = 1; i <= 4; ++i)
        older.push_back(pricelist::test::olderList(dir, "preise-2024-0" + std::to_string(i) + ".txt",
                                                   numberedArticles(40000, i)));
    // The first report from a reading thread waits until another thread has asked for the stop.
    std::stop_source stop;
    std::atomic<bool> reported{false};
    // Declared after the stop source and the flag it refers to, so it is joined before they are
    // destroyed.
    std::jthread stopper([&] {
        while (!reported.load())
            std::this_thread::yield();
        stop.request_stop();
    });
    pricelist::HistoryProgress progress;
    // Holding the reading thread here makes sure that the stop arrives in mid-reading, however
    // fast the machine is.
    const auto report = [&] {
        reported.store(true);
        while (!stop.stop_requested())
            std::this_thread::yield();
    };
    EXPECT_FALSE(PriceHistory::read(shown.table, shown.file, older, stop.get_token(), &progress, report, 2).has_value());
    EXPECT_LE(progress.listsDone.load(), 2) << "no list is begun once the stop is asked for";
    EXPECT_LT(progress.lines.load(), 40000);
}

} // namespace
