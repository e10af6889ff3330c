#pragma once
// Timing shared by the benchmarks that measure a reference in the same run: the fastest of a few
// runs, which is the least disturbed by the rest of a busy machine.

#include <algorithm>
#include <chrono>

namespace benchtiming {

// Seconds of the fastest of `runs` runs of `run`.
template <class Run>
double fastestSeconds(Run run, int runs = 5) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace benchtiming
