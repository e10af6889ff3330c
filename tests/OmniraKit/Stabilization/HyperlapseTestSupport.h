// Helpers of the hyperlapse tests: a configured selector over an optional smoother, and a
// streaming loop that collects what comes out.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "OmniraKit/Stabilization/Hyperlapse.h"
#include "tests/OmniraKit/Stabilization/StabilizationTestSupport.h"

namespace hyperlapse_test {

inline HyperlapseConfig config(float speedup, uint32_t minStep, uint32_t maxStep) {
  HyperlapseConfig c{};
  c.speedDeviationWeight = 1.0f;
  c.speedChangeWeight = 1.0f;
  c.velocityWeight = 0.0f;
  c.accelerationWeight = 2000.0f;
  c.frameMotionWeight = 0.0f;
  c.siftThreshold = 30;
  c.stabilizeBatch = 10;
  c.pruneSpan = 0;
  c.speedup = speedup;
  c.minStep = minStep;
  c.maxStep = maxStep;
  return c;
}

// The stream the selection benchmark plans over: a shaky pan, speed-up 8 with steps 4 to 16,
// motion and velocity weighed, every pending frame a candidate at every sift.
inline HyperlapseConfig benchmarkConfig() {
  HyperlapseConfig c = config(8.0f, 4, 16);
  c.velocityWeight = 10.0f;
  c.frameMotionWeight = 1.0f;
  c.siftThreshold = 0;
  return c;
}
inline std::vector<qzquat> benchmarkPath(int frames) { return stabilization_test::shakyPath(frames, 0.02, 5); }

struct Output {
  uint32_t seq;
  qzquat orientation;
  void* userData;
};

struct Selector {
  std::unique_ptr<HyperlapseContext> ctx = std::make_unique<HyperlapseContext>();
  std::unique_ptr<LullexConstraintModel> model = std::make_unique<LullexConstraintModel>();
  std::unique_ptr<LullexContext> smoother;
  std::vector<Output> outputs;
  std::vector<uint32_t> discarded;
  int32_t lastResult = 0;

  // A stream of frames at 30 fps, through a 3°-box smoother unless withSmoother is false.
  Selector(bool withSmoother, HyperlapseConfig c, uint32_t frameWindow = 40) {
    lullexBuildBoxConstraintModel(model.get(), 3, 3, 3);
    if (withSmoother) {
      smoother = stabilization_test::newContext();
      lullexConfigure(smoother.get(), 0, model.get(), 30, stabilization_test::defaultConfig(0));
    }
    configured = hyperlapseConfigure(ctx.get(), frameWindow, smoother.get(), c.speedup, c);
    hyperlapseBegin(ctx.get());
  }
  int32_t configured;

  // One streaming step; frame null drains.
  int32_t step(const LullexFrame* frame, void* userData = nullptr) {
    uint32_t seq = 0, slot = 0, discards = 64;
    uint32_t seqs[64];
    void* users[64];
    void* io = userData;
    qzquat q{};
    lastResult = hyperlapseStream(ctx.get(), frame, &io, 0, &seq, &slot, &q, &discards, seqs, users);
    if (lastResult == 1) outputs.push_back({seq, q, io});
    if (lastResult >= 0) discarded.insert(discarded.end(), seqs, seqs + std::min<uint32_t>(discards, 64));
    return lastResult;
  }

  // Streams a whole path and drains; false when a step failed.
  bool run(const std::vector<qzquat>& path) {
    for (size_t i = 0; i < path.size(); ++i) {
      const LullexFrame frame = stabilization_test::frameOf(path[i]);
      if (step(&frame, reinterpret_cast<void*>(static_cast<uintptr_t>(i + 1))) < 0) return false;
    }
    for (int guard = 0; guard < 1000; ++guard) {
      const int32_t r = step(nullptr);
      if (r < 0) return false;
      if (r == 0) return true;
    }
    return false;
  }

  // The smoother holds exactly the frames the records say it holds.
  bool inStep() const {
    if (!smoother) return true;
    return smoother->submitted - smoother->dropped == ctx->selectedCount + ctx->stabilizedCount;
  }
};

}  // namespace hyperlapse_test
