/*
 * Turns a benchmark program's command line into settings, then has the caller register its
 * benchmarks and runs them. Google Benchmark removes the flags it knows from argv first, so the
 * loop sees only what is left and rejects what it does not recognize. The options are stored
 * before the callback runs, so benchmarks can be registered with the final line count and folder.
 */
#include "BenchmarkCommon.h"

#include "pricelist/read/ByteClasses.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <vector>

namespace pricelist::bench {

namespace {

double minimum(const std::vector<double> &values)
{
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

double maximum(const std::vector<double> &values)
{
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

// Accepts only "name=value": "--lines" alone fails the size test, and "--linesX=5" fails the test
// for '='. "--lines=" does match, with an empty value. `value` is left alone when the result is
// false.
bool takeOption(std::string_view argument, std::string_view name, std::string &value)
{
    if (argument.size() <= name.size() || argument.substr(0, name.size()) != name || argument[name.size()] != '=')
        return false;
    value.assign(argument.substr(name.size() + 1));
    return true;
}

} // namespace

benchmark::internal::Benchmark *repeated(benchmark::internal::Benchmark *benchmark)
{
    return benchmark->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(5)
        ->ReportAggregatesOnly(false)
        ->ComputeStatistics("min", minimum)
        ->ComputeStatistics("max", maximum);
}

int runBenchmarks(int argc, char **argv, ListOptions &options, long long fewestLines,
                  const std::function<void()> &registerBenchmarks)
{
    benchmark::Initialize(&argc, argv);

    // An unset and an empty TMPDIR both lead to /tmp. This default is set before the loop so that
    // --list-dir can replace it.
    const char *tmp = std::getenv("TMPDIR");
    options.listDir = tmp && *tmp ? tmp : "/tmp";
    for (int i = 1; i < argc; ++i) {
        std::string value;
        if (takeOption(argv[i], "--lines", value)) {
            // atoll gives 0 for text that is not a number, so "--lines=abc" is turned away by the
            // minimum as long as that is above 0.
            options.lines = std::atoll(value.c_str());
            if (options.lines < fewestLines) {
                std::fprintf(stderr, "--lines needs a number of at least %lld\n", fewestLines);
                return 2;
            }
        } else if (takeOption(argv[i], "--list-dir", value)) {
            options.listDir = value;
        } else if (takeOption(argv[i], "--scan-path", value)) {
            // The reader's way of finding the bytes that matter, instead of the best there is.
            bool known = false;
            for (const auto path : {bytescan::ScanPath::Plain, bytescan::ScanPath::Sse2, bytescan::ScanPath::Avx2}) {
                if (value == bytescan::scanPathName(path)) {
                    known = true;
                    if (!bytescan::useScanPath(path)) {
                        std::fprintf(stderr, "this processor has no %s\n", value.c_str());
                        return 2;
                    }
                }
            }
            if (!known) {
                std::fprintf(stderr, "--scan-path takes plain, SSE2 or AVX2\n");
                return 2;
            }
        } else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }

    // Registration stands inside the try as well, so an exception from the callback is printed and
    // gives exit code 1 just as one from a run does.
    try {
        registerBenchmarks();
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}

} // namespace pricelist::bench
