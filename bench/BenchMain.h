#pragma once
// The start of a benchmark's main that prints a table of its own after Google
// Benchmark's report: runs the benchmarks the command line picks.
#include <benchmark/benchmark.h>

namespace bench {

// False when the command line names an option that is none of Google Benchmark's.
inline bool RunBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return true;
}

}  // namespace bench
