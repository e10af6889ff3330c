// The image passes on a full frame, each against an in-place read-modify-write (or, for the
// statistics pass, a plain read) of the same planes in the same run: counter "ratio". Argument:
// threads, 1 (single-threaded) or 0 (the library's pool).
#include <benchmark/benchmark.h>

#include "FrameFixture.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/awb.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/libgltm/gltm.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/liblocalexpocomp/lec.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/libsharpen/sh.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/tunedTables/tunedTCs.h"

namespace {

using iqbench::kHeight;
using iqbench::kWidth;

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
  iqbench::measurePass(
      state, frame, [&] { gltm::executeGTM(frame.data(), tm.p, tm.context, kHeight, kWidth, kLumaCoeffs); },
      iqbench::Reference::PlainRead);
}
BENCHMARK(BM_GltmExecuteGTM)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_GltmApplyGTM(benchmark::State& state) {
  std::vector<uint16_t> frame = iqbench::makeFrame();
  ToneMapping tm;
  gltm::executeGTM(frame.data(), tm.p, tm.context, kHeight, kWidth, kLumaCoeffs);
  iqbench::measurePass(state, frame, [&] { gltm::applyGTM(frame.data(), kHeight, kWidth, tm.p, kLumaCoeffs); });
}
BENCHMARK(BM_GltmApplyGTM)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Second argument: the current lens's exposure against the other's 40000 (10000 brightens,
// 160000 darkens with the highlight management).
void BM_LecExecuteLEC(benchmark::State& state) {
  std::vector<uint16_t> frame = iqbench::makeFrame();
  lec::params p;
  const lec::imageCircle circle{kWidth / 2, kHeight / 2};
  lec::initLEC(&p, &circle);
  lec::updateInputParams(&p, {65535, static_cast<uint32_t>(state.range(1)), circle.centerX, circle.centerY},
                         {65535, 40000, circle.centerX, circle.centerY});
  iqbench::measurePass(state, frame, [&] { lec::executeLEC(frame.data(), kHeight, kWidth, p); });
}
BENCHMARK(BM_LecExecuteLEC)->ArgsProduct({{1, 0}, {10000, 160000}})->Unit(benchmark::kMillisecond);

void BM_ShApplySharpen(benchmark::State& state) {
  std::vector<uint16_t> frame = iqbench::makeFrame();
  sh::params p;
  sh::context c;
  sh::initSharpen(&p, &c);
  sh::checkEnhancementMask(&c, kWidth, kHeight);
  sh::fillEnhancementMask(c.enhancementMask.data(), kHeight, kWidth, p, 8);
  iqbench::measurePass(state, frame, [&] { sh::applySharpen(frame.data(), kHeight, kWidth, p, &c); });
}
BENCHMARK(BM_ShApplySharpen)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Second argument: the red scale against blue 420; 300 raises both channels, 200 lowers red and
// adds the highlight roll-off.
void BM_AwbApplyScales(benchmark::State& state) {
  std::vector<uint16_t> frame = iqbench::makeFrame();
  awb::params p;
  p.scaleR = static_cast<uint16_t>(state.range(1));
  p.scaleB = 420;
  p.deltaColorTemp = p.tint = 128;
  p.desat_slope = 512;
  iqbench::measurePass(state, frame, [&] { awb::applyScales(frame.data(), kWidth, kHeight, p); });
}
BENCHMARK(BM_AwbApplyScales)->ArgsProduct({{1, 0}, {300, 200}})->Unit(benchmark::kMillisecond);

}  // namespace
