// Find, filter, sort and copy in the price list core, on a generated list of a million lines
// (about 100 MB) loaded once into the plain table:
//
//   TableWalk              every cell of every row fetched from the table and its bytes summed:
//                          what any full scan costs before it looks at a byte of text
//   FindNoMatch            findShownRow for a text no row holds: one whole wrapped scan
//   FindNear               findShownRow from the middle for a text about every 40th row holds
//   FindOnlyRowBefore      findShownRow when the only match is the row before the start, in
//                          file order and sorted by a column
//   FindAmongKnown/sorted  findShownRowAmong in a sorted order, the matching rows known
//   MatchingRows/<text>    matchingRows, the count the find bar shows (and the filter's rows)
//   FilterSorted           filteredRows over the order of a sorted column (rows out of order)
//   Sort/column:C/threads:T ColumnSort of one column and its ascending rows on T threads: the first sort
//   OtherDirection         the descending rows of an already sorted column
//   AllSortsKept           all six columns sorted in turn, each order kept as a RowOrder
//   CopyAll                copiedText of every data row
//   Sort/sameLongText      the first sort of a column of a table of its own whose every row
//                          holds the same long text (runs last: its table adds to the memory)
//
// Every benchmark prints the process's peak resident memory so far, and its ratio to the file
// size (`peak_per_file`). They run in this order, so AllSortsKept's figure covers the load,
// every search and every sort, and CopyAll's adds the copied text.
//
// Extra options besides Google Benchmark's own:
//   --lines=N         lines of the list (default 1000000)
//   --list-dir=DIR    where the list is generated (default $TMPDIR or /tmp); removed once loaded

#include "BenchmarkCommon.h"
#include "PlainTableHost.h"
#include "PriceListGenerator.h"
#include "TableRows.h"

#include "pricelist/copy/CopyText.h"
#include "pricelist/read/Loader.h"
#include "pricelist/read/PriceRecord.h"
#include "pricelist/sort/RowOrder.h"
#include "pricelist/find/RowSearch.h"
#include "pricelist/sort/SortKeys.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

pricelist::bench::ListOptions g_options;
double g_fileBytes = 0;

struct LoadedList
{
    std::unique_ptr<pricelist::PlainTableHost> host;
    const pricelist::PriceTable &table() const { return host->table; }
};

// The list is generated and loaded once, on first use; the file is removed as soon as the
// table holds it.
const LoadedList &loadedList()
{
    static const LoadedList list = [] {
        std::string pattern = g_options.listDir + "/pricelist-find-bench-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a folder in " + g_options.listDir);
        const std::string path = pattern + "/list.txt";
        pricelist::bench::writePriceList(path, g_options.lines);
        struct stat status {};
        ::stat(path.c_str(), &status);
        g_fileBytes = static_cast<double>(status.st_size);

        LoadedList loaded;
        loaded.host = std::make_unique<pricelist::PlainTableHost>();
        loaded.host->keepStatusHistory = false;
        loaded.host->oneLinePerTurn = false;
        loaded.host->rowsAsRead = false;
        pricelist::PriceRecord record;
        pricelist::PriceListLoader loader(*loaded.host, record);
        const pricelist::LoadOutcome outcome = loaded.host->loadToEnd(loader, pricelist::ChosenFile{path, path});
        std::remove(path.c_str());
        ::rmdir(pattern.c_str());
        if (outcome.result != pricelist::LoadResult::Loaded)
            throw std::runtime_error("the generated list did not load");
        return loaded;
    }();
    return list;
}

void reportMemory(benchmark::State &state)
{
    const double peak = pricelist::bench::peakResidentMiB();
    state.counters["peak_RSS_MiB"] = peak;
    state.counters["peak_per_file"] = peak * 1024.0 * 1024.0 / g_fileBytes;
    state.counters["rows"] = loadedList().table().rowCount() - 1;
}

void BM_TableWalk(benchmark::State &state)
{
    const pricelist::PriceTable &table = loadedList().table();
    const int rowCount = table.rowCount();
    for (auto _ : state) {
        unsigned sum = 0;
        for (int row = 1; row < rowCount; ++row) {
            for (int column = 0; column < pricelist::ColumnCount; ++column) {
                const std::string_view text = table.cell(column, row);
                if (!text.empty())
                    sum += static_cast<unsigned char>(text.front()) + static_cast<unsigned char>(text.back());
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    reportMemory(state);
}

// findShownRow forward from the middle of the list.
void BM_FindFromTheMiddle(benchmark::State &state, std::string needle)
{
    const pricelist::PriceTable &table = loadedList().table();
    const pricelist::TextMatcher matcher(needle);
    const pricelist::RowOrder order;
    const int from = order.shownRowCount(table) / 2;
    for (auto _ : state) {
        bool wrapped = false;
        benchmark::DoNotOptimize(pricelist::findShownRow(table, order, matcher, from, true, wrapped));
    }
    reportMemory(state);
}

// F3 from the middle of the list in file order, or sorted by Beschreibung.
void BM_FindOnlyRowBefore(benchmark::State &state, bool sorted)
{
    // The one change to the loaded table: a text that only the row before the start holds.
    auto &host = *loadedList().host;
    pricelist::RowOrder order;
    if (sorted)
        order.setRows(pricelist::sortedRows(host.table, 2, pricelist::SortDirection::Ascending));
    const int from = order.shownRowCount(host.table) / 2;
    const int gridRow = order.gridRow(from - 1);
    const std::string saved(host.table.cell(3, gridRow));
    host.table.setCell(3, gridRow, "Einzelst\xfc" "ck");
    const pricelist::TextMatcher matcher("einzelstuck");
    for (auto _ : state) {
        bool wrapped = false;
        const int found = pricelist::findShownRow(host.table, order, matcher, from, true, wrapped);
        if (found != from - 1 || !wrapped) {
            state.SkipWithError("did not find the row before");
            break;
        }
    }
    host.table.setCell(3, gridRow, saved);
    reportMemory(state);
}

// F3 in a sorted grid once the matching rows are known: no cell is read.
void BM_FindAmongKnown(benchmark::State &state)
{
    const pricelist::PriceTable &table = loadedList().table();
    pricelist::RowOrder order;
    order.setRows(pricelist::sortedRows(table, 2, pricelist::SortDirection::Ascending));
    const std::vector<int> matches = pricelist::matchingRows(table, pricelist::TextMatcher("dubel"));
    const int from = order.shownRowCount(table) / 2;
    for (auto _ : state) {
        bool wrapped = false;
        benchmark::DoNotOptimize(pricelist::findShownRowAmong(table, order, matches, from, true, wrapped));
    }
    state.counters["matches"] = static_cast<double>(matches.size());
    reportMemory(state);
}

void BM_MatchingRows(benchmark::State &state, std::string needle)
{
    const pricelist::PriceTable &table = loadedList().table();
    const pricelist::TextMatcher matcher(needle);
    std::size_t count = 0;
    for (auto _ : state)
        count = pricelist::matchingRows(table, matcher).size();
    state.counters["matches"] = static_cast<double>(count);
    reportMemory(state);
}

void BM_FilterSorted(benchmark::State &state)
{
    const pricelist::PriceTable &table = loadedList().table();
    const std::vector<int> sorted = pricelist::sortedRows(table, 2, pricelist::SortDirection::Ascending);
    const pricelist::TextMatcher matcher("dubel");
    std::size_t count = 0;
    for (auto _ : state)
        count = pricelist::filteredRows(table, sorted, matcher).size();
    state.counters["matches"] = static_cast<double>(count);
    reportMemory(state);
}

void BM_Sort(benchmark::State &state)
{
    const pricelist::PriceTable &table = loadedList().table();
    const int column = static_cast<int>(state.range(0));
    const auto threads = static_cast<unsigned>(state.range(1));
    for (auto _ : state) {
        const pricelist::ColumnSort sort(table, column, {}, threads);
        benchmark::DoNotOptimize(sort.rows(pricelist::SortDirection::Ascending).data());
    }
    reportMemory(state);
}

void BM_OtherDirection(benchmark::State &state)
{
    const pricelist::PriceTable &table = loadedList().table();
    const pricelist::ColumnSort sort(table, static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(sort.rows(pricelist::SortDirection::Descending).data());
    reportMemory(state);
}

void BM_CopyAll(benchmark::State &state)
{
    const pricelist::PriceTable &table = loadedList().table();
    const std::vector<int> all = pricelist::sortedRows(table, 0, pricelist::SortDirection::FileOrder);
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = pricelist::copiedText(table, all).size();
    state.counters["text_MB"] = static_cast<double>(bytes) / 1e6;
    reportMemory(state);
}

void BM_AllSortsKept(benchmark::State &state)
{
    const pricelist::PriceTable &table = loadedList().table();
    for (auto _ : state) {
        std::array<pricelist::RowOrder, pricelist::ColumnCount> orders;
        for (int column = 0; column < pricelist::ColumnCount; ++column)
            orders[static_cast<std::size_t>(column)].setRows(
                pricelist::sortedRows(table, column, pricelist::SortDirection::Ascending));
        benchmark::DoNotOptimize(orders.data());
    }
    reportMemory(state);
}

// A column that holds one long text in every row, as a note column may: each 16 bytes of key
// leave every row tied, so the sort has to look at the whole key of every row.
void BM_SortSameLongText(benchmark::State &state)
{
    const int rows = loadedList().table().rowCount();
    const std::string text = "Preis\xe4nderungen und Liefertermine vorbehalten, Abbildungen \xe4hnlich, "
                             "Lieferung nur solange der Vorrat reicht (Stand 01.07.2024)";
    pricelist::PriceTable table;
    table.setRow(0, pricelist::test::Captions);
    for (int row = 1; row < rows; ++row)
        table.setRow(row, {"", "", "", text, "", ""});
    table.setRowCount(rows);
    for (auto _ : state)
        benchmark::DoNotOptimize(pricelist::sortedRows(table, 3, pricelist::SortDirection::Ascending).data());
    state.counters["key_bytes"] = static_cast<double>(pricelist::textSortKey(text).size());
}

void registerBenchmarks()
{
    const auto configure = pricelist::bench::repeated;
    configure(benchmark::RegisterBenchmark("TableWalk", BM_TableWalk));
    configure(benchmark::RegisterBenchmark("FindNoMatch", BM_FindFromTheMiddle, std::string("Zahnradpumpe")));
    configure(benchmark::RegisterBenchmark("FindNear", BM_FindFromTheMiddle, std::string("dubel")));
    configure(benchmark::RegisterBenchmark("FindOnlyRowBefore", BM_FindOnlyRowBefore, false));
    configure(benchmark::RegisterBenchmark("FindOnlyRowBefore/sorted", BM_FindOnlyRowBefore, true));
    configure(benchmark::RegisterBenchmark("FindAmongKnown/sorted", BM_FindAmongKnown));
    configure(benchmark::RegisterBenchmark("MatchingRows/dubel", BM_MatchingRows, std::string("dubel")));
    configure(benchmark::RegisterBenchmark("MatchingRows/e", BM_MatchingRows, std::string("e")));
    configure(benchmark::RegisterBenchmark("MatchingRows/euro", BM_MatchingRows, std::string("\x80")));
    configure(benchmark::RegisterBenchmark("FilterSorted", BM_FilterSorted));
    // The first sort on one thread and shared out over two, as the window does on two cores.
    configure(benchmark::RegisterBenchmark("Sort", BM_Sort)
                  ->ArgsProduct({benchmark::CreateDenseRange(0, pricelist::ColumnCount - 1, 1), {1, 2}})
                  ->ArgNames({"column", "threads"}));
    configure(benchmark::RegisterBenchmark("OtherDirection", BM_OtherDirection)->Arg(0)->Arg(4));
    configure(benchmark::RegisterBenchmark("AllSortsKept", BM_AllSortsKept)->Iterations(1));
    configure(benchmark::RegisterBenchmark("CopyAll", BM_CopyAll));
    configure(benchmark::RegisterBenchmark("Sort/sameLongText", BM_SortSameLongText));
}

} // namespace

int main(int argc, char **argv)
{
    return pricelist::bench::runBenchmarks(argc, argv, g_options, 2, [] {
        loadedList(); // generated and loaded before any figure is taken
        registerBenchmarks();
    });
}
