// The cost of one fork-join of the image passes' worker pool: an empty split of 1920 rows into
// the pool's bands.
#include <benchmark/benchmark.h>

#include <atomic>

#include "ZelvoIQ_QMR/research/libs/c/headers/common/qmrcc/QMRCC_Parallel.h"

namespace {

void BM_ParallelRowsForkJoin(benchmark::State& state) {
  std::atomic<uint32_t> rows{0};
  for (auto _ : state) {
    qmrcc::parallelRows(1920, [&](uint32_t first, uint32_t end) { rows.fetch_add(end - first, std::memory_order_relaxed); });
  }
  benchmark::DoNotOptimize(rows.load());
  state.counters["threads"] = qmrcc::maxThreads();
}
BENCHMARK(BM_ParallelRowsForkJoin)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
