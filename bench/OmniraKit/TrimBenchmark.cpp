// Trimming copies sample data in large blocks without decoding: a whole movie of tens of MB made
// by ffmpeg trimmed to its full length, against a plain file copy of the same bytes (made durable
// the same way). Counter "trim_to_copy_ratio": trim time ÷ copy time (target: 2 or less).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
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

void BM_TrimWholeMovie(benchmark::State& state) {
  char pattern[] = "/tmp/zelvo-trim-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return state.SkipWithError("no temporary folder");
  const fs::path folder(pattern);
  const fs::path source = folder / "source.mp4";
  const std::string make = "ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=1920x1080:rate=30 -f lavfi -i sine=frequency=440 "
                           "-t 4 -c:v libx264 -preset ultrafast -qp 0 -g 30 -c:a aac -shortest '" + source.string() + "'";
  if (std::system(make.c_str()) != 0 || !fs::exists(source)) {
    fs::remove_all(folder);
    return state.SkipWithError("ffmpeg is not installed");
  }
  const fs::path trimmed = folder / "trim.mp4";
  const fs::path copied = folder / "copy.mp4";
  double trimSeconds = 0;
  for (auto _ : state) {
    trimSeconds = benchtiming::fastestSeconds([&] {
      QuickTime64FileUtilities::TrimFile(source.string(), trimmed.string(), 0, 10, true, 0xffff, nullptr, nullptr);
    }, 3);
  }
  const double copySeconds = benchtiming::fastestSeconds([&] { CopyDurably(source, copied); }, 3);
  const double bytes = static_cast<double>(fs::file_size(source));
  state.counters["MB"] = bytes / 1e6;
  state.counters["trim_MB_per_s"] = trimSeconds > 0 ? bytes / 1e6 / trimSeconds : 0;
  state.counters["copy_MB_per_s"] = copySeconds > 0 ? bytes / 1e6 / copySeconds : 0;
  state.counters["trim_to_copy_ratio"] = copySeconds > 0 ? trimSeconds / copySeconds : 0;
  fs::remove_all(folder);
}
BENCHMARK(BM_TrimWholeMovie)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
