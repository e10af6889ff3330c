// Trimming and merging copy sample data in large blocks without decoding: a whole movie made by
// ffmpeg trimmed to its full length, and merged with itself as the metadata donor, each against
// a plain file copy of the same bytes made durable the same way. Counters "trim_to_copy_ratio"
// and "merge_to_copy_ratio": time ÷ copy time (target: 2 or less).
// The movie is small so that CI stays quick; ZELVO_BENCH_LARGE=1 makes one of a few hundred MB.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "bench/BenchmarkTiming.h"
#include "zelvo-lib-quicktime64/QuickTime64FileUtilities.h"

namespace {

namespace fs = std::filesystem;

void CopyDurably(const fs::path& from, const fs::path& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  int fd = ::open(to.c_str(), O_WRONLY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// Times `operation` (source → output) against a copy of the source and reports both.
void MeasureAgainstCopy(benchmark::State& state, const std::string& name,
                        const std::function<void(const fs::path& source, const fs::path& output)>& operation) {
  char pattern[] = "/tmp/zelvo-movie-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return state.SkipWithError("no temporary folder");
  const fs::path folder(pattern);
  const fs::path source = folder / "source.mp4";
  const bool large = std::getenv("ZELVO_BENCH_LARGE") != nullptr;
  const std::string size = large ? "1920x1080" : "1280x720";
  const std::string seconds = large ? "60" : "3";
  const std::string make = "ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=" + size + ":rate=30 -f lavfi -i sine=frequency=440 -t " +
                           seconds + " -c:v libx264 -preset ultrafast -qp 0 -g 30 -c:a aac -shortest -timecode 01:00:00:00 '" +
                           source.string() + "'";
  if (std::system(make.c_str()) != 0 || !fs::exists(source)) {
    fs::remove_all(folder);
    return state.SkipWithError("ffmpeg is not installed");
  }
  const fs::path output = folder / "output.mp4";
  const fs::path copied = folder / "copy.mp4";
  double measured = 0;
  for (auto _ : state) measured = benchtiming::fastestSeconds([&] { operation(source, output); }, 3);
  const double copySeconds = benchtiming::fastestSeconds([&] { CopyDurably(source, copied); }, 3);
  const double bytes = static_cast<double>(fs::file_size(source));
  state.counters["MB"] = bytes / 1e6;
  state.counters[name + "_MB_per_s"] = measured > 0 ? bytes / 1e6 / measured : 0;
  state.counters["copy_MB_per_s"] = copySeconds > 0 ? bytes / 1e6 / copySeconds : 0;
  state.counters[name + "_to_copy_ratio"] = copySeconds > 0 ? measured / copySeconds : 0;
  fs::remove_all(folder);
}

void BM_TrimWholeMovie(benchmark::State& state) {
  MeasureAgainstCopy(state, "trim", [](const fs::path& source, const fs::path& output) {
    QuickTime64FileUtilities::TrimFile(source.string(), output.string(), 0, 1e6, true, 0xffff, nullptr, nullptr);
  });
}
BENCHMARK(BM_TrimWholeMovie)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MergeWholeMovie(benchmark::State& state) {
  MeasureAgainstCopy(state, "merge", [](const fs::path& source, const fs::path& output) {
    using Utilities = QuickTime64FileUtilities;
    Utilities::MergeFiles(source.string(), source.string(), output.string(),
                          {Utilities::kMetadataDonationUserData, Utilities::kMetadataDonationTimeCode}, 0, Utilities::kMergeToTheEnd,
                          nullptr, 0, 4);
  });
}
BENCHMARK(BM_MergeWholeMovie)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
