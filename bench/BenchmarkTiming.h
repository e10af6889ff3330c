#pragma once
// Timing shared by the benchmarks that measure a reference in the same run: the fastest of a few
// runs (wall time) or the least CPU time of the process over a few runs, each the least disturbed
// by the rest of a busy machine; and a scratch folder for the files a benchmark makes.

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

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

// CPU seconds the process has used, on all its threads.
inline double processCPUSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// The least CPU time of `runs` runs of `run`.
inline double leastCPUSeconds(const std::function<void()>& run, int runs) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const double start = processCPUSeconds();
    run();
    best = std::min(best, processCPUSeconds() - start);
  }
  return best;
}

// A private folder under /tmp, removed with everything in it at the end; an empty path when it
// could not be made.
struct ScratchFolder {
  explicit ScratchFolder(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~ScratchFolder() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  std::filesystem::path path;
};

}  // namespace benchtiming
