// The GPU stand-in's dispatches, each against a reference measured in the same run:
// - an empty kernel over 1920 × 1080: the median fork-join of 1,000 dispatches on the warm pool
//   ("forkjoin_us", target at most 50), over the median round trip of a plain condition-variable
//   hand-off to one other thread ("ratio");
// - a copy kernel over a 3840 × 1920 RGBA8 texture and a bilinear resample of it to 1920 × 960,
//   through a command buffer, over a memcpy of the source texture's bytes ("ratio", target at most
//   1.5 on one thread); on 8 threads, "speedup" over one thread (resample: at least 5) and, for
//   the copy, "speedup_ratio", its speed-up over that of a memcpy split over 8 plain threads (at
//   least 0.8).
// Figures on a shared, loaded machine are noisy; each time is the fastest of a few runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/BenchmarkTiming.h"
#include "platform/dispatch/ForkJoinPool.h"
#include "platform/gpu/ComputeCommandEncoder.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/ShaderLibraryRegistry.h"

namespace {

using namespace platform::gpu;
using benchtiming::fastestSeconds;

constexpr char kLibrary[] = "GPUDispatchBenchmark";

// The row loops as a renderer kernel would build them: AVX-512, AVX2 and baseline clones.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define BENCH_KERNEL_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define BENCH_KERNEL_CLONES
#endif
constexpr uint32_t kSourceWidth = 3840, kSourceHeight = 1920, kTargetWidth = 1920, kTargetHeight = 960;

void copyRows(const ArgumentTable& args, const ComputeRows& rows) {
  const Texture* source = args.texture(0);
  Texture* target = args.texture(1);
  const size_t bytes = size_t{std::min(rows.width, target->width())} * 4;
  for (uint32_t y = rows.firstRow; y < std::min(rows.endRow, target->height()); ++y)
    std::memcpy(target->row(y), source->row(y), bytes);
}

BENCH_KERNEL_CLONES void blendRows(const uint8_t* a, const uint8_t* b, uint16_t fy, uint16_t* m, size_t n) {
  const auto gy = static_cast<uint16_t>(256 - fy);
  for (size_t k = 0; k < n; ++k) m[k] = static_cast<uint16_t>(a[k] * gy + b[k] * fy);
}

// Gathers each output texel's left and right neighbours into two contiguous rows, then blends
// them in one plain loop over the channels.
BENCH_KERNEL_CLONES void blendColumns(const uint16_t* m, const uint32_t* x0, const uint32_t* x1, const uint16_t* f4,
                                      uint16_t* left, uint16_t* right, uint8_t* out, uint32_t width) {
  for (uint32_t x = 0; x < width; ++x) {
    std::memcpy(left + x * 4, m + x0[x], 8);
    std::memcpy(right + x * 4, m + x1[x], 8);
  }
  for (size_t k = 0; k < size_t{width} * 4; ++k) {
    const uint32_t f = f4[k];
    out[k] = static_cast<uint8_t>((left[k] * (256 - f) + right[k] * f + 32768) >> 16);
  }
}

// Bilinear in 8-bit fixed point: rows blended vertically into a 16-bit row, then horizontally.
void resampleRows(const ArgumentTable& args, const ComputeRows& rows) {
  const Texture* source = args.texture(0);
  Texture* target = args.texture(1);
  const uint32_t sw = source->width(), sh = source->height(), tw = std::min(rows.width, target->width());
  std::vector<uint32_t> x0(tw), x1(tw);
  std::vector<uint16_t> f4(size_t{tw} * 4), left(size_t{tw} * 4), right(size_t{tw} * 4);
  const float sx = static_cast<float>(sw) / target->width(), sy = static_cast<float>(sh) / target->height();
  for (uint32_t x = 0; x < tw; ++x) {
    const float p = std::clamp((x + 0.5f) * sx - 0.5f, 0.0f, static_cast<float>(sw - 1));
    const auto i = static_cast<uint32_t>(p);
    x0[x] = i * 4;
    x1[x] = std::min(i + 1, sw - 1) * 4;
    for (int c = 0; c < 4; ++c) f4[x * 4 + c] = static_cast<uint16_t>((p - i) * 256.0f);
  }
  std::vector<uint16_t> blended(size_t{sw} * 4);
  for (uint32_t y = rows.firstRow; y < std::min(rows.endRow, target->height()); ++y) {
    const float p = std::clamp((y + 0.5f) * sy - 0.5f, 0.0f, static_cast<float>(sh - 1));
    const auto i = static_cast<uint32_t>(p);
    const auto fy = static_cast<uint16_t>((p - i) * 256.0f);
    blendRows(source->row(i), source->row(std::min(i + 1, sh - 1)), fy, blended.data(), size_t{sw} * 4);
    blendColumns(blended.data(), x0.data(), x1.data(), f4.data(), left.data(), right.data(), target->row(y), tw);
  }
}

const ShaderLibraryRegistry::Registration kFunctions(
    kLibrary, {Function::kernel("empty", [](const ArgumentTable&, const ComputeRows&) {}),
               Function::kernel("copy", copyRows), Function::kernel("resample", resampleRows)});

struct Fixture {
  DevicePtr device = Device::createSystemDefault();
  LibraryPtr library = device->newDefaultLibrary(kLibrary);
  CommandQueuePtr queue = device->newCommandQueue();
  TexturePtr source = device->newTexture(TextureDescriptor::texture2D(PixelFormat::RGBA8Unorm, kSourceWidth, kSourceHeight));
  TexturePtr copy = device->newTexture(TextureDescriptor::texture2D(PixelFormat::RGBA8Unorm, kSourceWidth, kSourceHeight));
  TexturePtr small = device->newTexture(TextureDescriptor::texture2D(PixelFormat::RGBA8Unorm, kTargetWidth, kTargetHeight));
  std::vector<uint8_t> plainTarget = std::vector<uint8_t>(size_t{kSourceWidth} * kSourceHeight * 4);

  Fixture() {
    for (uint32_t y = 0; y < kSourceHeight; ++y)
      for (uint32_t x = 0; x < kSourceWidth * 4; ++x) source->row(y)[x] = static_cast<uint8_t>(x * 7 + y * 3);
  }
  size_t sourceBytes() const { return size_t{kSourceWidth} * kSourceHeight * 4; }

  void run(const char* kernel, const TexturePtr& target) {
    CommandBufferPtr buffer = queue->commandBuffer();
    auto encoder = buffer->computeCommandEncoder();
    encoder->setComputePipelineState(device->newComputePipelineState(library->newFunctionWithName(kernel)));
    encoder->setTexture(source, 0);
    encoder->setTexture(target, 1);
    encoder->dispatchThreads({target->width(), target->height(), 1}, {32, 32, 1});
    encoder->endEncoding();
    buffer->commit();
    buffer->waitUntilCompleted();
  }
};

Fixture& fixture() {
  static Fixture* f = new Fixture;
  return *f;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The reference fork-join: hand a flag to one waiting thread and wait for its answer.
double pingPongMedianSeconds(int rounds) {
  std::mutex mutex;
  std::condition_variable cv;
  int turn = 0;  // odd: the helper's
  bool stop = false;
  std::thread helper([&] {
    std::unique_lock lock(mutex);
    for (;;) {
      cv.wait(lock, [&] { return stop || turn % 2 == 1; });
      if (stop) return;
      ++turn;
      cv.notify_all();
    }
  });
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex);
    ++turn;
    cv.notify_all();
    cv.wait(lock, [&] { return turn % 2 == 0; });
    lock.unlock();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  {
    std::lock_guard lock(mutex);
    stop = true;
  }
  cv.notify_all();
  helper.join();
  return median(times);
}

void BM_GPUEmptyKernelForkJoin(benchmark::State& state) {
  platform::ForkJoinPool::shared().setMaxThreads(8);
  const ComputeKernel empty = fixture().library->newFunctionWithName("empty")->computeKernel();
  ArgumentTable arguments;
  double ours = 0;
  for (auto _ : state) {
    ComputeCommandEncoder::runGrid(empty, arguments, {1920, 1080, 1});  // warm
    std::vector<double> times;
    for (int i = 0; i < 1000; ++i) {
      const auto start = std::chrono::steady_clock::now();
      ComputeCommandEncoder::runGrid(empty, arguments, {1920, 1080, 1});
      times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    ours = median(times);
  }
  const double reference = pingPongMedianSeconds(1000);
  state.counters["forkjoin_us"] = ours * 1e6;
  state.counters["handoff_us"] = reference * 1e6;
  state.counters["ratio"] = ours / reference;
  state.counters["threads"] = platform::ForkJoinPool::shared().maxThreads();
  platform::ForkJoinPool::shared().setMaxThreads(0);
}
BENCHMARK(BM_GPUEmptyKernelForkJoin)->Iterations(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A memcpy split over `threads` plain threads, started before the clock runs.
double splitMemcpySeconds(uint8_t* to, const uint8_t* from, size_t bytes, unsigned threads) {
  std::atomic<int> generation{0}, done{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < threads; ++t) {
    helpers.emplace_back([&, t] {
      int seen = 0;
      while (!stop.load()) {
        const int g = generation.load();
        if (g == seen) {
          std::this_thread::yield();
          continue;
        }
        seen = g;
        const size_t first = bytes * t / threads, end = bytes * (t + 1) / threads;
        std::memcpy(to + first, from + first, end - first);
        done.fetch_add(1);
      }
    });
  }
  const double seconds = fastestSeconds([&] {
    done.store(0);
    generation.fetch_add(1);
    std::memcpy(to, from, bytes / threads);
    while (done.load() != static_cast<int>(threads - 1)) std::this_thread::yield();
  });
  stop.store(true);
  for (std::thread& h : helpers) h.join();
  return seconds;
}

void runKernelBench(benchmark::State& state, const char* kernel, const TexturePtr& target, bool copy) {
  Fixture& f = fixture();
  auto timed = [&](uint32_t threads) {
    platform::ForkJoinPool::shared().setMaxThreads(threads);
    f.run(kernel, target);  // warm
    return fastestSeconds([&] { f.run(kernel, target); });
  };
  double one = 0, eight = 0;
  for (auto _ : state) {
    one = timed(1);
    eight = timed(8);
  }
  platform::ForkJoinPool::shared().setMaxThreads(0);
  const double memcpyOne = fastestSeconds([&] { std::memcpy(f.plainTarget.data(), f.source->row(0), f.sourceBytes()); });
  state.counters["ms_1_thread"] = one * 1e3;
  state.counters["ms_8_threads"] = eight * 1e3;
  state.counters["memcpy_ms"] = memcpyOne * 1e3;
  state.counters["ratio"] = one / memcpyOne;
  state.counters["speedup"] = one / eight;
  if (copy) {
    const double memcpyEight = splitMemcpySeconds(f.plainTarget.data(), f.source->row(0), f.sourceBytes(), 8);
    state.counters["memcpy_speedup"] = memcpyOne / memcpyEight;
    state.counters["speedup_ratio"] = (one / eight) / (memcpyOne / memcpyEight);
  }
}

void BM_GPUCopyKernel(benchmark::State& state) { runKernelBench(state, "copy", fixture().copy, true); }
BENCHMARK(BM_GPUCopyKernel)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GPUBilinearResample(benchmark::State& state) { runKernelBench(state, "resample", fixture().small, false); }
BENCHMARK(BM_GPUBilinearResample)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
