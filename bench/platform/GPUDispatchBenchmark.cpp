// The GPU stand-in's dispatches, each against a reference measured in the same run:
// - an empty kernel over 1920 × 1080: the median fork-join of 1,000 dispatches on the warm pool
//   ("forkjoin_us", target at most 50), over the median round trip of a plain condition-variable
//   hand-off to one other thread ("ratio");
// - a copy kernel over a 3840 × 1920 RGBA8 texture and a bilinear resample of it to 1920 × 960,
//   through a command buffer, over a memcpy of the source texture's bytes ("ratio", target at most
//   1.5 on one thread); on 8 threads, "speedup" over one thread (resample: at least 5) and, for
//   the copy, "speedup_ratio", its speed-up over that of a memcpy split over 8 plain threads (at
//   least 0.8).
// The resample is first checked byte for byte against the bilinear formula written out plainly;
// a mismatch fails the benchmark. Figures on a shared, loaded machine are noisy; each time is
// the fastest of a few runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// Copies each output texel's left and right neighbours of the blended row into two contiguous
// rows, so the column blend is one plain loop over the channels.
// `m` holds the blended row from channel `origin` on.
void gatherTexelsPlain(const uint16_t* m, uint32_t origin, const uint32_t* x0, const uint32_t* x1, uint16_t* left,
                       uint16_t* right, uint32_t first, uint32_t width) {
  for (uint32_t x = first; x < width; ++x) {
    std::memcpy(left + size_t{x} * 4, m + (x0[x] - origin), 8);
    std::memcpy(right + size_t{x} * 4, m + (x1[x] - origin), 8);
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The first `adjacent` columns have their right neighbour next to the left one: one 16-byte
// load a texel fetches both into `pairs`, and a shuffle splits two pairs at a time into the two
// rows. (Hardware gathers are slower than this on the machines we run on.)
__attribute__((target("avx2"))) void gatherTexelsAvx2(const uint16_t* m, uint32_t origin, const uint32_t* x0,
                                                      const uint32_t* x1,
                                                      uint32_t adjacent, uint16_t* pairs, uint16_t* left,
                                                      uint16_t* right, uint32_t width) {
  const uint32_t split = adjacent / 2 * 2;
  for (uint32_t x = 0; x < split; ++x) std::memcpy(pairs + size_t{x} * 8, m + (x0[x] - origin), 16);
  for (uint32_t x = 0; x < split; x += 2) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairs + size_t{x} * 8));
    const __m256i lr = _mm256_permute4x64_epi64(p, 0xD8);  // l0 l1 r0 r1
    _mm_storeu_si128(reinterpret_cast<__m128i*>(left + size_t{x} * 4), _mm256_castsi256_si128(lr));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(right + size_t{x} * 4), _mm256_extracti128_si256(lr, 1));
  }
  gatherTexelsPlain(m, origin, x0, x1, left, right, split, width);
}
#endif

void gatherTexels(const uint16_t* m, uint32_t origin, const uint32_t* x0, const uint32_t* x1, uint32_t adjacent, uint16_t* pairs,
                  uint16_t* left, uint16_t* right, uint32_t width) {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return gatherTexelsAvx2(m, origin, x0, x1, adjacent, pairs, left, right, width);
#endif
  gatherTexelsPlain(m, origin, x0, x1, left, right, 0, width);
}

BENCH_KERNEL_CLONES void blendColumns(const uint16_t* left, const uint16_t* right, const uint16_t* f4, uint8_t* out,
                                      size_t n) {
  for (size_t k = 0; k < n; ++k) {
    const uint32_t f = f4[k];
    out[k] = static_cast<uint8_t>((left[k] * (256 - f) + right[k] * f + 32768) >> 16);
  }
}

// Per-thread scratch, kept between dispatches so a band allocates nothing once warm.
struct ResampleScratch {
  std::vector<uint32_t> x0, x1;
  std::vector<uint16_t> f4, blended, texels;
};

// Output columns a chunk: the chunk's blended source span and its gathered neighbours stay in
// the first-level cache.
constexpr uint32_t kResampleChunk = 128;

// Bilinear in 8-bit fixed point: rows blended vertically into 16 bits, then horizontally, one
// chunk of columns at a time. The column offsets and weights are worked out once per band.
void resampleRows(const ArgumentTable& args, const ComputeRows& rows) {
  const Texture* source = args.texture(0);
  Texture* target = args.texture(1);
  const uint32_t sw = source->width(), sh = source->height(), tw = std::min(rows.width, target->width());
  thread_local ResampleScratch scratch;
  scratch.x0.resize(tw);
  scratch.x1.resize(tw);
  scratch.f4.resize(size_t{tw} * 4);
  scratch.texels.resize(size_t{kResampleChunk} * 16);
  uint32_t* x0 = scratch.x0.data();
  uint32_t* x1 = scratch.x1.data();
  uint16_t* f4 = scratch.f4.data();
  const float sx = static_cast<float>(sw) / target->width(), sy = static_cast<float>(sh) / target->height();
  uint32_t adjacent = 0;  // leading columns whose right neighbour is the next texel
  for (uint32_t x = 0; x < tw; ++x) {
    const float p = std::clamp((x + 0.5f) * sx - 0.5f, 0.0f, static_cast<float>(sw - 1));
    const auto i = static_cast<uint32_t>(p);
    x0[x] = i * 4;
    x1[x] = std::min(i + 1, sw - 1) * 4;
    for (int c = 0; c < 4; ++c) f4[x * 4 + c] = static_cast<uint16_t>((p - i) * 256.0f);
    if (adjacent == x && x1[x] == x0[x] + 4) adjacent = x + 1;
  }
  // The source columns rise with the output columns, so a chunk's span runs from its first
  // left neighbour to its last right one.
  size_t span = 0;
  for (uint32_t cx = 0; cx < tw; cx += kResampleChunk) {
    const uint32_t ce = std::min(cx + kResampleChunk, tw);
    span = std::max(span, size_t{x1[ce - 1]} + 4 - x0[cx]);
  }
  scratch.blended.resize(span);
  uint16_t* left = scratch.texels.data();
  uint16_t* right = left + size_t{kResampleChunk} * 4;
  uint16_t* pairs = right + size_t{kResampleChunk} * 4;
  uint16_t* blended = scratch.blended.data();
  for (uint32_t y = rows.firstRow; y < std::min(rows.endRow, target->height()); ++y) {
    const float p = std::clamp((y + 0.5f) * sy - 0.5f, 0.0f, static_cast<float>(sh - 1));
    const auto i = static_cast<uint32_t>(p);
    const auto fy = static_cast<uint16_t>((p - i) * 256.0f);
    const uint8_t* a = source->row(i);
    const uint8_t* b = source->row(std::min(i + 1, sh - 1));
    uint8_t* out = target->row(y);
    for (uint32_t cx = 0; cx < tw; cx += kResampleChunk) {
      const uint32_t ce = std::min(cx + kResampleChunk, tw);
      const uint32_t lo = x0[cx], hi = x1[ce - 1] + 4;
      const uint32_t chunkAdjacent = adjacent > cx ? std::min(adjacent, ce) - cx : 0;
      blendRows(a + lo, b + lo, fy, blended, hi - lo);
      gatherTexels(blended, lo, x0 + cx, x1 + cx, chunkAdjacent, pairs, left, right, ce - cx);
      blendColumns(left, right, f4 + size_t{cx} * 4, out + size_t{cx} * 4, size_t{ce - cx} * 4);
    }
  }
}

// The same resample written out plainly, texel by texel: rows blended into 16 bits, then
// columns. The benchmark checks the kernel against it, byte for byte, before timing it.
std::vector<uint8_t> plainResample(const Texture& source, uint32_t tw, uint32_t th) {
  const uint32_t sw = source.width(), sh = source.height();
  const float sx = static_cast<float>(sw) / tw, sy = static_cast<float>(sh) / th;
  std::vector<uint8_t> out(size_t{tw} * th * 4);
  for (uint32_t y = 0; y < th; ++y) {
    const float py = std::clamp((y + 0.5f) * sy - 0.5f, 0.0f, static_cast<float>(sh - 1));
    const auto iy = static_cast<uint32_t>(py);
    const uint32_t fy = static_cast<uint16_t>((py - iy) * 256.0f);
    const uint8_t* a = source.row(iy);
    const uint8_t* b = source.row(std::min(iy + 1, sh - 1));
    for (uint32_t x = 0; x < tw; ++x) {
      const float px = std::clamp((x + 0.5f) * sx - 0.5f, 0.0f, static_cast<float>(sw - 1));
      const auto ix = static_cast<uint32_t>(px);
      const uint32_t fx = static_cast<uint16_t>((px - ix) * 256.0f);
      const uint32_t l = ix * 4, r = std::min(ix + 1, sw - 1) * 4;
      for (uint32_t c = 0; c < 4; ++c) {
        const uint32_t ml = a[l + c] * (256 - fy) + b[l + c] * fy, mr = a[r + c] * (256 - fy) + b[r + c] * fy;
        out[(size_t{y} * tw + x) * 4 + c] = static_cast<uint8_t>((ml * (256 - fx) + mr * fx + 32768) >> 16);
      }
    }
  }
  return out;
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

  void run(const char* kernel, const TexturePtr& target) { run(kernel, source, target); }
  void run(const char* kernel, const TexturePtr& from, const TexturePtr& target) {
    CommandBufferPtr buffer = queue->commandBuffer();
    auto encoder = buffer->computeCommandEncoder();
    encoder->setComputePipelineState(device->newComputePipelineState(library->newFunctionWithName(kernel)));
    encoder->setTexture(from, 0);
    encoder->setTexture(target, 1);
    encoder->dispatchThreads({target->width(), target->height(), 1}, {32, 32, 1});
    encoder->endEncoding();
    buffer->commit();
    buffer->waitUntilCompleted();
  }
};

bool sameAsPlain(const Texture& source, const Texture& target) {
  const std::vector<uint8_t> plain = plainResample(source, target.width(), target.height());
  for (uint32_t y = 0; y < target.height(); ++y)
    if (std::memcmp(target.row(y), plain.data() + size_t{y} * target.width() * 4, size_t{target.width()} * 4) != 0)
      return false;
  return true;
}

// The resample kernel on odd sizes (down, up, one texel wide), on one thread and on several,
// and on the benchmark's own texture, against the plain formula.
bool resampleMatchesPlain(Fixture& f) {
  struct Case {
    uint32_t sw, sh, tw, th;
  };
  const Case cases[] = {{37, 23, 17, 11}, {13, 7, 29, 15}, {1, 5, 3, 2}, {101, 67, 100, 66}, {64, 48, 21, 17}};
  bool same = true;
  for (uint32_t threads : {1u, 8u}) {
    platform::ForkJoinPool::shared().setMaxThreads(threads);
    for (const Case& c : cases) {
      TexturePtr from = f.device->newTexture(TextureDescriptor::texture2D(PixelFormat::RGBA8Unorm, c.sw, c.sh));
      TexturePtr to = f.device->newTexture(TextureDescriptor::texture2D(PixelFormat::RGBA8Unorm, c.tw, c.th));
      for (uint32_t y = 0; y < c.sh; ++y)
        for (uint32_t x = 0; x < c.sw * 4; ++x) from->row(y)[x] = static_cast<uint8_t>((x * 131 + y * 71 + x * y) ^ (y << 3));
      f.run("resample", from, to);
      same = same && sameAsPlain(*from, *to);
    }
    f.run("resample", f.source, f.small);
    same = same && sameAsPlain(*f.source, *f.small);
  }
  platform::ForkJoinPool::shared().setMaxThreads(0);
  return same;
}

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

void BM_GPUBilinearResample(benchmark::State& state) {
  if (!resampleMatchesPlain(fixture())) {
    state.SkipWithError("the resample kernel differs from the plain formula");
    for (auto _ : state) {
    }
    return;
  }
  runKernelBench(state, "resample", fixture().small, false);
}
BENCHMARK(BM_GPUBilinearResample)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
