#pragma once
// A 3840 × 1920 planar 16-bit RGB frame with some texture, the size the renderer works on, and the
// references every image pass is measured against in the same run: an in-place read-modify-write
// of the same planes, or a plain read of them, single-threaded. Every run, of the pass and of the
// reference alike, starts from a fresh copy of the frame (the copy is timed on both sides): a pass
// run again on its own output would meet values it has already tamed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "ZelvoIQ_QMR/research/libs/c/headers/common/qmrcc/QMRCC_Parallel.h"
#include "bench/BenchmarkTiming.h"
#include "tests/ZelvoIQ_QMR/support/ImageFixtures.h"

namespace iqbench {

inline constexpr uint16_t kWidth = 3840;
inline constexpr uint16_t kHeight = 1920;

inline std::vector<uint16_t> makeFrame() { return iqtest::texturedPlanarImage(kHeight, kWidth); }

using benchtiming::fastestSeconds;

// Every value of the three planes read, changed and written back.
inline void readModifyWrite(std::vector<uint16_t>& frame) {
  uint16_t* __restrict p = frame.data();
  const size_t n = frame.size();
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint16_t>(p[i] ^ 1u);
  benchmark::DoNotOptimize(p[n / 2]);
}

// Every value of the three planes read.
inline void plainRead(const std::vector<uint16_t>& frame) {
  const uint16_t* __restrict p = frame.data();
  const size_t n = frame.size();
  uint32_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += p[i];
  benchmark::DoNotOptimize(sum);
}

enum class Reference { ReadModifyWrite, PlainRead };

inline void freshCopy(const std::vector<uint16_t>& original, std::vector<uint16_t>& frame) {
  std::copy(original.begin(), original.end(), frame.begin());
  benchmark::ClobberMemory();
}

// Runs one image pass per iteration on a fresh copy of the frame as it is at the call, with
// range(0) threads (0: the library's default), and reports its fastest run against the
// reference's fastest run (the same copy, then the reference) as the counter "ratio".
template <class Pass>
void measurePass(benchmark::State& state, std::vector<uint16_t>& frame, Pass pass,
                 Reference reference = Reference::ReadModifyWrite) {
  const std::vector<uint16_t> original = frame;
  qmrcc::setMaxThreads(static_cast<uint32_t>(state.range(0)));
  const uint32_t threads = qmrcc::maxThreads();
  pass();  // warm: buffers, tables, workers
  double fastest = 1e30;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    freshCopy(original, frame);
    pass();
    fastest = std::min(fastest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  qmrcc::setMaxThreads(0);
  const double copy = fastestSeconds([&] { freshCopy(original, frame); });
  const double ref = reference == Reference::ReadModifyWrite ? fastestSeconds([&] {
    freshCopy(original, frame);
    readModifyWrite(frame);
  })
                                                             : fastestSeconds([&] {
                                                                 freshCopy(original, frame);
                                                                 plainRead(frame);
                                                               });
  state.counters["threads"] = threads;
  state.counters["pass_ms"] = fastest * 1e3;
  state.counters["ref_ms"] = ref * 1e3;
  state.counters["copy_ms"] = copy * 1e3;
  state.counters["ratio"] = fastest / ref;
}

}  // namespace iqbench
