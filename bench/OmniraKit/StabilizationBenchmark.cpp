// Smoothing a 10,000-frame orientation track at 30 fps under a 3° box constraint, the way the
// media-input code smooths a motion map's director track, deferred and undeferred. The deferred
// stream runs a whole smoothing pass per frame, so one iteration streams a fifth of the track and
// the next one goes on where it stopped; frames per second (items) give the time per track.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "OmniraKit/Stabilization/Lullex.h"
#include "tests/OmniraKit/Stabilization/StabilizationTestSupport.h"

namespace {

constexpr int kFrames = 10000;

// A hand-held pan: a slow turn about y with correlated shake about every axis.
std::vector<qzquat> handheldTrack() { return stabilization_test::shakyPath(kFrames, 0.02, 1, 0.002); }

struct Smoother {
  LullexConstraintModel model;
  LullexContext context;
};

std::unique_ptr<Smoother> configured() {
  auto s = std::make_unique<Smoother>();
  lullexBuildBoxConstraintModel(&s->model, 3, 3, 3);
  lullexConfigure(&s->context, 0, &s->model, 30, stabilization_test::defaultConfig(0));
  return s;
}

void BM_DeferredStream(benchmark::State& state) {
  constexpr int kSlice = kFrames / 5;
  const std::vector<qzquat> track = handheldTrack();
  auto s = configured();
  qzquat out[30];
  int next = 0;
  for (auto _ : state) {
    for (int i = 0; i < kSlice; ++i, ++next) {
      if (next == kFrames) next = 0;
      if (next == 0) lullexBegin(&s->context);
      const qzquat q = track[next];
      const LullexFrame frame = {q, q, q, {q, q}};
      if (lullexStream(&s->context, &frame, nullptr, out, 0, next + 1 == kFrames ? 1 : 0) < 0) {
        state.SkipWithError("the smoother refused a frame");
        return;
      }
    }
    benchmark::DoNotOptimize(out[0]);
  }
  state.SetItemsProcessed(state.iterations() * kSlice);
}
BENCHMARK(BM_DeferredStream)->Unit(benchmark::kMillisecond);

void BM_UndeferredStream(benchmark::State& state) {
  const std::vector<qzquat> track = handheldTrack();
  auto s = configured();
  qzquat out;
  for (auto _ : state) {
    lullexBegin(&s->context);
    for (int i = 0; i < kFrames; ++i) lullexUndeferredStream(&s->context, &out, 0, track[i]);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_UndeferredStream)->Unit(benchmark::kMillisecond);

}  // namespace
