// Comparing a list with an older one in the price list core: two generated lists of a million
// lines each (about 100 MB each; 10 % of the prices changed, 1 % of the articles new and as
// many gone), loaded once into two plain tables:
//
//   Compare                 PriceComparison::compare: pairing, every row's change and texts
//   ChangeSort              the first sort by "Änderung": ChangeSort and its ascending rows
//   ChangeSortOtherDirection  the descending rows once sorted
//   PreviousPriceSort       the first sort by "Vorher"
//   OnlyChanges             "Nur Änderungen zeigen": the changed rows, in file order and out
//                           of a sorted order (Bezeichnung)
//   LendRemovedRows         the gone articles lent by the older table, shown and given back
//   AppendRemovedRows       the gone articles' cells written behind the newer list's rows
//   Compare/olderReversed   Compare against the older list's rows in reverse order, so that no
//                           row is where the last pairing suggests (runs last: the reversed
//                           copy of the older table adds to the memory)
//
// Every benchmark prints the process's peak resident memory so far and its ratio to the two
// files together (`peak_per_files`); they run in this order, so the last figures hold the
// loads, a comparison and every order.
//
// Extra options besides Google Benchmark's own:
//   --lines=N         lines of each list (default 1000000)
//   --list-dir=DIR    where the lists are generated (default $TMPDIR or /tmp); removed once loaded

#include "BenchmarkCommon.h"
#include "PriceListGenerator.h"

#include "pricelist/read/Loader.h"
#include "PlainTableHost.h"
#include "pricelist/compare/PriceComparison.h"
#include "pricelist/read/PriceRecord.h"
#include "pricelist/sort/RowOrder.h"
#include "pricelist/sort/RowSets.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

pricelist::bench::ListOptions g_options;
double g_fileBytes = 0; // both lists

struct LoadedLists
{
    std::unique_ptr<pricelist::PlainTableHost> newer;
    std::unique_ptr<pricelist::PlainTableHost> older;
};

std::unique_ptr<pricelist::PlainTableHost> load(const std::string &path)
{
    struct stat status {};
    ::stat(path.c_str(), &status);
    g_fileBytes += static_cast<double>(status.st_size);
    auto host = std::make_unique<pricelist::PlainTableHost>();
    host->keepStatusHistory = false;
    host->oneLinePerTurn = false;
    host->rowsAsRead = false;
    pricelist::PriceRecord record;
    pricelist::PriceListLoader loader(*host, record);
    const pricelist::LoadOutcome outcome = host->loadToEnd(loader, pricelist::ChosenFile{path, path});
    std::remove(path.c_str());
    if (outcome.result != pricelist::LoadResult::Loaded)
        throw std::runtime_error("a generated list did not load");
    return host;
}

// The lists are generated and loaded once, on first use; the files are removed as soon as the
// tables hold them.
const LoadedLists &loadedLists()
{
    static const LoadedLists lists = [] {
        std::string pattern = g_options.listDir + "/pricelist-compare-bench-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a folder in " + g_options.listDir);
        const std::string newerPath = pattern + "/newer.txt";
        const std::string olderPath = pattern + "/older.txt";
        pricelist::bench::writeComparedPriceLists(newerPath, olderPath, g_options.lines);
        LoadedLists loaded;
        loaded.newer = load(newerPath);
        loaded.older = load(olderPath);
        ::rmdir(pattern.c_str());
        return loaded;
    }();
    return lists;
}

const pricelist::PriceComparison &comparison()
{
    static const pricelist::PriceComparison kept =
        *pricelist::PriceComparison::compare(loadedLists().newer->table, loadedLists().older->table);
    return kept;
}

void reportMemory(benchmark::State &state)
{
    const double peak = pricelist::bench::peakResidentMiB();
    state.counters["peak_RSS_MiB"] = peak;
    state.counters["peak_per_files"] = peak * 1024.0 * 1024.0 / g_fileBytes;
}

void BM_Compare(benchmark::State &state)
{
    const LoadedLists &lists = loadedLists();
    std::optional<pricelist::PriceComparison> result;
    for (auto _ : state) {
        result.reset(); // as comparing again replaces a comparison
        result = pricelist::PriceComparison::compare(lists.newer->table, lists.older->table);
    }
    const pricelist::ChangeCounts &counts = result->counts();
    state.counters["new"] = static_cast<double>(counts.added);
    state.counters["dearer"] = static_cast<double>(counts.dearer);
    state.counters["cheaper"] = static_cast<double>(counts.cheaper);
    state.counters["otherwise"] = static_cast<double>(counts.otherwise);
    state.counters["gone"] = static_cast<double>(counts.removed);
    reportMemory(state);
}

void BM_ChangeSort(benchmark::State &state)
{
    comparison(); // made before the first figure
    for (auto _ : state) {
        const pricelist::ChangeSort sort(comparison());
        benchmark::DoNotOptimize(sort.rows(pricelist::SortDirection::Ascending).data());
    }
    reportMemory(state);
}

void BM_ChangeSortOtherDirection(benchmark::State &state)
{
    const pricelist::ChangeSort sort(comparison());
    for (auto _ : state)
        benchmark::DoNotOptimize(sort.rows(pricelist::SortDirection::Descending).data());
    reportMemory(state);
}

void BM_PreviousPriceSort(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(pricelist::previousPriceSort(comparison()).rows(pricelist::SortDirection::Ascending).data());
    reportMemory(state);
}

void BM_OnlyChanges(benchmark::State &state, bool sorted)
{
    std::vector<int> order;
    if (sorted)
        order = pricelist::sortedRows(loadedLists().newer->table, 0, pricelist::SortDirection::Ascending);
    std::size_t shown = 0;
    for (auto _ : state) {
        const std::vector<int> changed = comparison().changedRows();
        shown = sorted ? pricelist::orderedRowsAmong(order, changed).size() : changed.size();
    }
    state.counters["shown"] = static_cast<double>(shown);
    reportMemory(state);
}

void BM_AppendRemovedRows(benchmark::State &state)
{
    pricelist::PriceTable &newer = loadedLists().newer->table;
    for (auto _ : state)
        pricelist::appendRemovedRows(newer, loadedLists().older->table, comparison());
    newer.setRowCount(comparison().newerRowCount());
    reportMemory(state);
}

void BM_LendRemovedRows(benchmark::State &state)
{
    pricelist::PriceTable &newer = loadedLists().newer->table;
    // Lent without being owned: the older table outlives the benchmark.
    const std::shared_ptr<const pricelist::PriceTable> older(std::shared_ptr<void>(), &loadedLists().older->table);
    for (auto _ : state) {
        std::optional<pricelist::PriceTable::LentRows> lent =
            pricelist::PriceTable::lendRows(older, comparison().removedRows(), comparison().newerRowCount());
        newer.showLentRows(std::move(*lent));
        newer.returnLentRows();
    }
    reportMemory(state);
}

void BM_CompareOlderReversed(benchmark::State &state)
{
    const LoadedLists &lists = loadedLists();
    static const pricelist::PriceTable reversed = [&lists] {
        const pricelist::PriceTable &older = lists.older->table;
        pricelist::PriceTable table;
        table.setRow(0, older.row(0));
        for (int row = 1; row < older.rowCount(); ++row)
            table.setRow(older.rowCount() - row, older.row(row));
        table.setRowCount(older.rowCount());
        return table;
    }();
    std::optional<pricelist::PriceComparison> result;
    for (auto _ : state) {
        result.reset();
        result = pricelist::PriceComparison::compare(lists.newer->table, reversed);
    }
    state.counters["changed"] = static_cast<double>(result->changedRows().size());
    reportMemory(state);
}

void registerBenchmarks()
{
    const auto configure = pricelist::bench::repeated;
    configure(benchmark::RegisterBenchmark("Compare", BM_Compare));
    configure(benchmark::RegisterBenchmark("ChangeSort", BM_ChangeSort));
    configure(benchmark::RegisterBenchmark("ChangeSortOtherDirection", BM_ChangeSortOtherDirection));
    configure(benchmark::RegisterBenchmark("PreviousPriceSort", BM_PreviousPriceSort));
    configure(benchmark::RegisterBenchmark("OnlyChanges/fileOrder", BM_OnlyChanges, false));
    configure(benchmark::RegisterBenchmark("OnlyChanges/sorted", BM_OnlyChanges, true));
    configure(benchmark::RegisterBenchmark("AppendRemovedRows", BM_AppendRemovedRows)->Iterations(1));
    configure(benchmark::RegisterBenchmark("LendRemovedRows", BM_LendRemovedRows));
    configure(benchmark::RegisterBenchmark("Compare/olderReversed", BM_CompareOlderReversed));
}

} // namespace

int main(int argc, char **argv)
{
    return pricelist::bench::runBenchmarks(argc, argv, g_options, 2, [] {
        loadedLists(); // generated and loaded before any figure is taken
        registerBenchmarks();
    });
}
