// Throughput of the price list core on a generated list of a million lines (about 100 MB):
//
//   ReadParseDecode  the reader cutting lines and values, and decodeForScreen of the six shown
//                    fields, line by line as the loader does, without keeping anything;
//   Load             the whole PriceListLoader into a PlainTableHost, then the screen text of
//                    every cell in the table.
//
// Both report bytes/s of the file, the time per line and the peak resident memory of the
// process so far. ReadParseDecode also runs on a list a tenth as long: its peak memory must
// not grow with the file, which is never held whole.
//
// Extra options besides Google Benchmark's own:
//   --lines=N         lines of the large list (default 1000000); the small one has N/10
//   --list-dir=DIR    where the lists are generated (default $TMPDIR or /tmp); removed at exit
//   --scan-path=WAY   plain, SSE2 or AVX2: the reader finds the bytes that matter that way

#include "BenchmarkCommon.h"
#include "PlainTableHost.h"
#include "PriceListGenerator.h"

#include "pricelist/read/LineFormat.h"
#include "pricelist/read/LineReader.h"
#include "pricelist/read/Loader.h"
#include "pricelist/read/PriceRecord.h"
#include "pricelist/Windows1252.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

pricelist::bench::ListOptions g_options;

struct GeneratedList
{
    std::string path;
    long long bytes = 0;
    long long lines = 0;
};

// The lists are generated on first use and kept for all repetitions and for every run that
// Google Benchmark makes to find an iteration count, so --benchmark_min_time only changes how
// often a list is read, never how often one is written.
class GeneratedLists
{
public:
    ~GeneratedLists()
    {
        for (const auto &[lines, list] : m_lists)
            std::remove(list.path.c_str());
        if (!m_dir.empty())
            ::rmdir(m_dir.c_str());
    }

    const GeneratedList &get(long long lines)
    {
        if (const auto found = m_lists.find(lines); found != m_lists.end())
            return found->second;

        if (m_dir.empty()) {
            std::string pattern = g_options.listDir + "/pricelist-bench-XXXXXX";
            if (!::mkdtemp(pattern.data()))
                throw std::runtime_error("cannot create a folder in " + g_options.listDir);
            m_dir = pattern;
        }
        GeneratedList list;
        list.path = m_dir + "/list-" + std::to_string(lines) + ".txt";
        list.lines = lines;
        pricelist::bench::writePriceList(list.path, lines);
        struct stat status {};
        if (::stat(list.path.c_str(), &status) != 0)
            throw std::runtime_error("cannot stat " + list.path);
        list.bytes = status.st_size;
        return m_lists.emplace(lines, list).first->second;
    }

private:
    std::string m_dir;
    std::map<long long, GeneratedList> m_lists;
};

GeneratedLists g_lists;

void reportFigures(benchmark::State &state, const GeneratedList &list)
{
    // Google Benchmark prints bytes_per_second in binary units (M = MiB); bytes_per_second_SI
    // is the same rate in decimal ones (M = MB), the unit bench/README.md gives its figures in.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * list.bytes);
    state.counters["bytes_per_second_SI"] = benchmark::Counter(
        static_cast<double>(list.bytes), benchmark::Counter::kIsIterationInvariantRate, benchmark::Counter::kIs1000);
    state.counters["time_per_line"] = benchmark::Counter(
        static_cast<double>(list.lines), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["file_MB"] = static_cast<double>(list.bytes) / 1e6;
    state.counters["peak_RSS_MiB"] = pricelist::bench::peakResidentMiB();
}

void BM_ReadParseDecode(benchmark::State &state)
{
    const GeneratedList &list = g_lists.get(state.range(0));
    pricelist::LineValues record;
    std::string_view longLine;
    std::u16string screen;
    for (auto _ : state) {
        const std::unique_ptr<pricelist::LineSource> source = pricelist::openPriceListFile(list.path);
        if (!source) {
            state.SkipWithError("cannot open the generated list");
            return;
        }
        long long lines = 0;
        std::size_t characters = 0;
        pricelist::ReadStatus status;
        while ((status = source->readLineValues(record, longLine)) == pricelist::ReadStatus::Line) {
            for (const std::size_t field : pricelist::FieldOfColumn) {
                pricelist::decodeForScreen(record[field], screen);
                benchmark::DoNotOptimize(screen.data());
                characters += screen.size();
            }
            ++lines;
        }
        benchmark::DoNotOptimize(characters);
        if (status != pricelist::ReadStatus::EndOfFile || lines != list.lines) {
            state.SkipWithError("the generated list did not read back as written");
            return;
        }
    }
    reportFigures(state, list);
}


void BM_Load(benchmark::State &state)
{
    const GeneratedList &list = g_lists.get(state.range(0));
    const long long expectedArticles = pricelist::bench::articleCount(list.lines);
    pricelist::PriceRecord record;
    std::u16string screen;
    std::optional<pricelist::PlainTableHost> host;
    for (auto _ : state) {
        // A fresh host each time, as a new window would be; building and freeing the previous
        // table is not the loader's work, so it stays out of the time.
        state.PauseTiming();
        host.reset();
        host.emplace();
        // Read where nobody sees it: the waiting thread is woken only at the end.
        host->oneLinePerTurn = false;
        host->rowsAsRead = false;
        host->keepStatusHistory = false;
        pricelist::PriceListLoader loader(*host, record);
        state.ResumeTiming();

        const pricelist::LoadOutcome outcome = host->loadToEnd(loader, pricelist::ChosenFile{list.path, list.path});

        std::size_t characters = 0;
        const int rows = host->table.rowCount();
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < pricelist::ColumnCount; ++column) {
                pricelist::decodeForScreen(host->table.cell(column, row), screen);
                benchmark::DoNotOptimize(screen.data());
                characters += screen.size();
            }
        }
        benchmark::DoNotOptimize(characters);

        if (outcome.result != pricelist::LoadResult::Loaded || outcome.articles != expectedArticles
            || outcome.linesRead != list.lines) {
            state.SkipWithError("the loader did not load the generated list as written");
            return;
        }
    }
    reportFigures(state, list);
}

void registerBenchmarks()
{
    const long long smallLines = std::max<long long>(g_options.lines / 10, 1);
    using pricelist::bench::repeated;
    repeated(benchmark::RegisterBenchmark("ReadParseDecode", BM_ReadParseDecode)->Arg(smallLines)->Arg(g_options.lines));
    repeated(benchmark::RegisterBenchmark("Load", BM_Load)->Arg(g_options.lines));
}

} // namespace

int main(int argc, char **argv)
{
    return pricelist::bench::runBenchmarks(argc, argv, g_options, 1, registerBenchmarks);
}
