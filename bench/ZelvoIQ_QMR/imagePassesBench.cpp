#include <benchmark/benchmark.h>

#include "FrameFixture.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/libgltm/gltm.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/liblocalexpocomp/lec.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/libsharpen/sh.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/tunedTables/tunedTCs.h"

namespace {

const int16_t kLumaCoeffs[3] = {77, 141, 38};

struct ToneMapping {
  gltm::params p;
  QMRCC_LI14_Context context{};
  ToneMapping() {
    gltm::initGLTM(&p, &context);
    const uint16_t* curve = tunedTCs::getPointer(tunedTCs::TC_full_direct);
    std::copy(curve, curve + 1024, p.tonecurve);
    gltm::updateInputParams(&p, {33333, 65536}, &context, 128);
  }
  ~ToneMapping() { gltm::uninitGLTM(&p, &context); }
};

void BM_GltmExecuteGTM(benchmark::State& state) {
  std::vector<uint16_t> frame = iqbench::makeFrame();
  ToneMapping tm;
  for (auto _ : state) {
    gltm::executeGTM(frame.data(), tm.p, tm.context, iqbench::kHeight, iqbench::kWidth, kLumaCoeffs);
    benchmark::DoNotOptimize(tm.p.lut[100]);
  }
}
BENCHMARK(BM_GltmExecuteGTM)->Unit(benchmark::kMillisecond);

void BM_GltmApplyGTM(benchmark::State& state) {
  std::vector<uint16_t> frame = iqbench::makeFrame();
  ToneMapping tm;
  gltm::executeGTM(frame.data(), tm.p, tm.context, iqbench::kHeight, iqbench::kWidth, kLumaCoeffs);
  for (auto _ : state) {
    gltm::applyGTM(frame.data(), iqbench::kHeight, iqbench::kWidth, tm.p, kLumaCoeffs);
    benchmark::DoNotOptimize(frame[0]);
  }
}
BENCHMARK(BM_GltmApplyGTM)->Unit(benchmark::kMillisecond);

void BM_LecExecuteLEC(benchmark::State& state) {
  std::vector<uint16_t> frame = iqbench::makeFrame();
  lec::params p;
  const lec::imageCircle circle{iqbench::kWidth / 2, iqbench::kHeight / 2};
  lec::initLEC(&p, &circle);
  // One lens two stops darker than the other; the second argument darkens.
  lec::updateInputParams(&p, {65535, static_cast<uint32_t>(state.range(0)), circle.centerX, circle.centerY},
                         {65535, 40000, circle.centerX, circle.centerY});
  for (auto _ : state) {
    lec::executeLEC(frame.data(), iqbench::kHeight, iqbench::kWidth, p);
    benchmark::DoNotOptimize(frame[0]);
  }
}
BENCHMARK(BM_LecExecuteLEC)->Arg(10000)->Arg(160000)->Unit(benchmark::kMillisecond);

void BM_ShApplySharpen(benchmark::State& state) {
  std::vector<uint16_t> frame = iqbench::makeFrame();
  sh::params p;
  sh::context c;
  sh::initSharpen(&p, &c);
  sh::checkEnhancementMask(&c, iqbench::kWidth, iqbench::kHeight);
  sh::fillEnhancementMask(c.enhancementMask.data(), iqbench::kHeight, iqbench::kWidth, p, 8);
  for (auto _ : state) {
    sh::applySharpen(frame.data(), iqbench::kHeight, iqbench::kWidth, p, &c);
    benchmark::DoNotOptimize(frame[0]);
  }
}
BENCHMARK(BM_ShApplySharpen)->Unit(benchmark::kMillisecond);

}  // namespace
