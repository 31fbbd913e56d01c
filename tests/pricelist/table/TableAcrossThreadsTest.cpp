#include "pricelist/table/PriceTable.h"
#include "CaseNames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The table read on one thread while another writes it, and the rows a comparison shows of the
// older list, lent across threads: ThreadSanitizer runs these (scripts/tsan).

namespace {

using pricelist::test::PrintTo;

// A load writes rows on its own thread while the window reads those it was told of: every row
// below the count handed over reads whole, across new blocks and new pages of row places.
TEST(PriceTable, ReadsRowsHandedOverWhileMoreAreWritten)
{
    pricelist::PriceTable table;
    constexpr int Rows = 600000; // more than one page of row places
    std::atomic<int> written{0};
    std::thread writer([&] {
        for (int row = 0; row < Rows; ++row) {
            const std::string number = std::to_string(row);
            table.setRow(row, {number, "b", row % 1000 ? "" : std::string(100000, 'x'), "d", number, "f"});
            written.store(row + 1, std::memory_order_release);
        }
    });
    int mismatches = 0;
    for (int seen = 0; seen < Rows;) {
        const int now = written.load(std::memory_order_acquire);
        for (int row = seen; row < now; ++row)
            mismatches += table.cell(0, row) != std::to_string(row) || table.cell(4, row) != table.cell(0, row)
                          || table.cell(5, row) != "f";
        // An earlier row again: its place must not have moved meanwhile.
        if (now > 0)
            mismatches += table.cell(0, now / 2) != std::to_string(now / 2);
        seen = now;
    }
    writer.join();
    EXPECT_EQ(mismatches, 0);
}

// Rows lent by another table (a comparison's gone articles, lent by the older list's table)
// read as this table's own from their first row on, cost no copy of their bytes, and leave
// nothing behind when they are given back, however often that happens.
struct LentRowsCase
{
    const char *name;
    int ownRows;  // rows of the table itself, the caption row included: where the lent ones begin
    int lentRows;
};

class LendingRows : public testing::TestWithParam<LentRowsCase>
{
};

TEST_P(LendingRows, ReadAsOwnRowsAndLeaveNothingBehind)
{
    const LentRowsCase &c = GetParam();
    constexpr int Rounds = 4;
    const auto ownText = [](int row) { return "eigen " + std::to_string(row); };
    const auto lentText = [](int row) { return "geliehen " + std::to_string(row) + std::string(40, 'x'); };

    pricelist::PriceTable table;
    for (int row = 0; row < c.ownRows; ++row) {
        const std::string text = ownText(row);
        table.setRow(row, {text, "", "", "", "", ""});
    }
    table.setRowCount(c.ownRows);
    const std::size_t ownBytes = table.bytesReserved();

    auto source = std::make_shared<pricelist::PriceTable>();
    std::vector<int> sourceRows;
    for (int row = 1; row <= c.lentRows; ++row) {
        const std::string text = lentText(row);
        source->setRow(row, {text, "", "", "", "", "p"});
        sourceRows.push_back(c.lentRows + 1 - row); // in reverse: any rows, in any order
    }
    source->setRowCount(c.lentRows + 1);
    const std::weak_ptr<pricelist::PriceTable> sourceAlive = source;

    std::size_t bytesWhileShown = 0;
    for (int round = 1; round <= Rounds; ++round) {
        std::optional<pricelist::PriceTable::LentRows> lent = pricelist::PriceTable::lendRows(source, sourceRows, c.ownRows);
        ASSERT_TRUE(lent.has_value());
        table.showLentRows(std::move(*lent));
        ASSERT_EQ(table.rowCount(), c.ownRows + c.lentRows);
        for (const int row : {0, c.ownRows - 1})
            ASSERT_EQ(table.cell(0, row), ownText(row)) << "own row " << row;
        for (int k = 0; k < c.lentRows; k += std::max(1, c.lentRows / 1000)) {
            const int sourceRow = sourceRows[std::size_t(k)];
            ASSERT_EQ(table.cell(0, c.ownRows + k), lentText(sourceRow)) << "lent row " << k;
            // The very bytes of the other table: nothing was copied.
            ASSERT_EQ(table.row(c.ownRows + k)[5].data(), source->cell(5, sourceRow).data()) << "lent row " << k;
        }
        EXPECT_EQ(table.cell(0, c.ownRows + c.lentRows), "");
        if (round == 1)
            bytesWhileShown = table.bytesReserved();
        EXPECT_EQ(table.bytesReserved(), bytesWhileShown) << "shown again, round " << round;
        // Far less than the rows' bytes: only where they are.
        EXPECT_LT(table.bytesReserved() - ownBytes, std::size_t(c.lentRows) * 16 + 2 * pricelist::PriceTable::BlockSize);

        if (round % 2 == 0) {
            // Every other round the rows are given back before they are lent again.
            table.returnLentRows();
            EXPECT_EQ(table.rowCount(), c.ownRows);
            EXPECT_EQ(table.bytesReserved(), ownBytes);
            EXPECT_EQ(table.cell(0, c.ownRows), "");
            EXPECT_EQ(table.cell(0, c.ownRows - 1), ownText(c.ownRows - 1));
        }
    }
    source.reset();
    EXPECT_TRUE(sourceAlive.expired()); // no longer lent: its memory is given back
    table.clearCells();
    EXPECT_EQ(table.bytesReserved(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    PriceTable, LendingRows,
    testing::Values(LentRowsCase{"BehindAFewRows", 3, 5}, LentRowsCase{"NoneLent", 3, 0},
                    LentRowsCase{"FromAPageBoundaryOn", 262144, 10},
                    LentRowsCase{"OverSeveralPagesFromMidPage", 1000, 600000}),
    pricelist::test::CaseName());

} // namespace
