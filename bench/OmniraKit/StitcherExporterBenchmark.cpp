// A whole export: 300 frames of a dual-fisheye movie (two 1504 × 1504 lens files) read, stitched
// by the renderer into a 3840 × 1920 equirectangular picture and written as H.264, against FFmpeg
// doing the same job on the same two files in the same run: hstack, v360 dfisheye → equirect at
// 3840 × 1920, libx264 High without B-frames at 8·W·H bits a second, into a QuickTime file.
// Both are timed by the wall clock, each with the libraries' own thread choice, and run in turns
// (the fastest of each kept). Counter "export_to_ffmpeg_ratio": our time ÷ FFmpeg's (target: 1.2
// or less). ZELVO_EXPORT_BENCH_FRAMES shortens both runs for a quick look.

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "OmniraKit/AssetProviders/Calibration/ZVSphericalGeometryCalibrationProvider.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/Export/ZVSphericalStitcherExporter.h"
#include "bench/BenchmarkTiming.h"
// The stitching tests' two equidistant lenses back to back, each filling its square picture.
#include "tests/OmniraKit/Renderer/BackToBackLenses.h"

namespace {

constexpr int kLens = 1504, kWidth = 3840, kHeight = 1920;

int frameCount() {
  const char* value = std::getenv("ZELVO_EXPORT_BENCH_FRAMES");
  const int frames = value ? std::atoi(value) : 300;
  return frames > 0 ? frames : 300;
}

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Two lens movies of `frames` frames at 30 frames per second, made once.
struct LensFiles {
  std::filesystem::path folder, front, back;
  bool ok = false;
  explicit LensFiles(int frames) {
    char pattern[] = "/tmp/zvexportbench-XXXXXX";
    if (!mkdtemp(pattern)) return;
    folder = pattern;
    front = folder / "front.mp4";
    back = folder / "back.mp4";
    const std::string common = " -frames:v " + std::to_string(frames) + " -c:v libx264 -preset veryfast -bf 0 -pix_fmt yuv420p ";
    ok = run("ffmpeg -y -v error -f lavfi -i testsrc2=size=" + std::to_string(kLens) + "x" + std::to_string(kLens) +
             ":rate=30" + common + "'" + front.string() + "'") &&
         run("ffmpeg -y -v error -f lavfi -i mandelbrot=size=" + std::to_string(kLens) + "x" + std::to_string(kLens) +
             ":rate=30" + common + "'" + back.string() + "'");
  }
  ~LensFiles() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};

std::shared_ptr<ZVMGeoCalibration> recordedCalibration() {
  auto c = std::make_shared<ZVMGeoCalibration>();
  c->version = 2;
  for (char id : {'F', 'B'}) {
    ZVMLensParameters l;
    l.lensID = id;
    l.distortionCoefficients = {1, 0, 0, 0, 0};
    l.maxHalfFOV = 100;
    l.stretchFactor = 1;
    c->lensesParameters.push_back(l);
  }
  c->widthEncodedToWidthCaptured = {3840, 1, 2880, 1, 1504, 1, 1920};
  return c;
}

// Our export; the error text, or none on success.
std::optional<std::string> exportOnce(const LensFiles& files, const std::filesystem::path& output) {
  auto provider = ZVSphericalVideoAssetProvider::initWithFrontURL(platform::URL::fileURL(files.front),
                                                                 platform::URL::fileURL(files.back), std::nullopt,
                                                                 recordedCalibration());
  if (!provider) return "no provider";
  provider->setupAssets(nullptr);
  if (provider->providerError()) return provider->providerError()->localizedDescription();
  provider->setGeoCalProvider(backToBackLenses(2, kLens));
  const platform::Value size = platform::Value::dictionary({{"width", kWidth}, {"height", kHeight}});
  auto exporter = ZVSphericalStitcherExporter::initWithSphericalAssetProvider(
      provider, ZVSphericalStitcherExporter::wholeClip(), 0, platform::URL::fileURL(output),
      platform::Value::dictionary({{kZVSphericalStitcherExporterVideoExportSizeKey, size}}), {});
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  platform::ErrorPtr error;
  exporter->startStitchingWithProgressHandler([&](ZVSphericalStitcherExporter*, int32_t, double,
                                                  std::optional<platform::URL>, ZVSphericalUtilities::Image, bool finished,
                                                  platform::ErrorPtr e) {
    if (!finished) return;
    std::lock_guard lock(mutex);
    done = true;
    error = std::move(e);
    changed.notify_all();
  });
  std::unique_lock lock(mutex);
  changed.wait(lock, [&] { return done; });
  if (error) return error->localizedDescription();
  return std::nullopt;
}

bool ffmpegOnce(const LensFiles& files, const std::filesystem::path& output) {
  const std::string bitRate = std::to_string(8LL * kWidth * kHeight);
  return run("ffmpeg -y -v error -i '" + files.front.string() + "' -i '" + files.back.string() +
             "' -filter_complex '[0:v][1:v]hstack,v360=dfisheye:e:w=" + std::to_string(kWidth) + ":h=" +
             std::to_string(kHeight) + "' -c:v libx264 -profile:v high -bf 0 -b:v " + bitRate + " -an '" + output.string() +
             "'");
}

void BM_StitcherExportAgainstFFmpeg(benchmark::State& state) {
  const int frames = frameCount();
  LensFiles files(frames);
  if (!files.ok) {
    state.SkipWithError("ffmpeg could not make the lens files");
    return;
  }
  const auto ours = files.folder / "ours.mov";
  const auto theirs = files.folder / "theirs.mov";
  double measured = 0, reference = 0;
  for (auto _ : state) {
    measured = reference = 1e30;
    for (int turn = 0; turn < 2; ++turn) {
      std::optional<std::string> failure;
      measured = std::min(measured, benchtiming::fastestSeconds([&] { failure = exportOnce(files, ours); }, 1));
      if (failure) {
        state.SkipWithError(("the export failed: " + *failure).c_str());
        return;
      }
      bool ok = true;
      reference = std::min(reference, benchtiming::fastestSeconds([&] { ok = ffmpegOnce(files, theirs); }, 1));
      if (!ok) {
        state.SkipWithError("ffmpeg failed");
        return;
      }
    }
  }
  state.counters["frames"] = frames;
  state.counters["export_s"] = measured;
  state.counters["ffmpeg_s"] = reference;
  state.counters["export_to_ffmpeg_ratio"] = reference > 0 ? measured / reference : 0;
}
BENCHMARK(BM_StitcherExportAgainstFFmpeg)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
