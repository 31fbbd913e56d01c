#pragma once

#include "ChildRuns.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace pricelist::bench {

// What the Google Benchmark programs share: their two options, the way each benchmark is
// repeated and summed up, and the peak memory they report.

struct ListOptions
{
    long long lines = 1'000'000; // --lines=N
    std::string listDir;         // --list-dir=DIR, else $TMPDIR, else /tmp
    // --scan-path=plain|SSE2|AVX2 has the reader find the bytes that matter that way.
};

// Initializes Google Benchmark, reads the options it leaves, then calls `registerBenchmarks`
// and runs them. Returns the process's exit code: 2 for a wrong option, 1 when a benchmark
// throws.
int runBenchmarks(int argc, char **argv, ListOptions &options, long long fewestLines,
                  const std::function<void()> &registerBenchmarks);

// Milliseconds of wall time, five repetitions, each printed, with min and max beside the
// mean and median.
benchmark::internal::Benchmark *repeated(benchmark::internal::Benchmark *benchmark);

} // namespace pricelist::bench
