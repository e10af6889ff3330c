// The dual-fisheye image-quality chain of one video frame, single-threaded, against the plain
// stitch of the same input in the same run. Input: two 1504 × 1504 '420f' fisheye frames; output:
// the two lens cubes of face 1024.
// - ours: both lenses' exposure compensation (into the thumbnail-divided images), both cube
//   passes with white balance, the LUT pair and the tone curves, and a third of the frame-cadence
//   work (statistics image, thumbnail, the CPU white balance and the tone-mapping GPU passes),
//   as they run on every third frame at 30 fps;
// - reference: the plain stitch's two fisheye-to-cube passes of the same planes.
// Counter "chain_to_stitch_ratio": ours ÷ reference (target at most 3; 2.2 on an idle machine).
// The two sides run in turns and each time is the fastest of its runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <numbers>
#include <utility>
#include <vector>

#include "OmniraKit/AssetProviders/Calibration/LensCalibrationV1.h"
#include "OmniraKit/AssetProviders/Calibration/LensCalibrationV2.h"
#include "OmniraKit/Renderer/ZVRendererAWBState.h"
#include "OmniraKit/Renderer/ZVRendererIQTextures.h"
#include "OmniraKit/Renderer/ZVRendererMetalState.h"
#include "OmniraKit/Renderer/ZVSphericalImageParams.h"
#include "OmniraKit/Renderer/ZVSphericalWorkingTextureState.h"
#include "OmniraKit/Renderer/ZVTextureManager.h"
#include "bench/BenchmarkTiming.h"
#include "platform/gpu/Device.h"

namespace {

using namespace platform::gpu;
using benchtiming::fastestSeconds;

constexpr uint32_t kLens = 1504, kFace = 1024;

// Alternates the two sides, one measurement of each per turn, and keeps the minimum of each. Drift
// in machine load or clock speed then falls on both sides alike, where timing all of one side
// first would skew the ratio.
template <class Ours, class Reference>
std::pair<double, double> fastestInTurns(Ours ours, Reference reference, int turns = 3) {
  double a = 1e30, b = 1e30;
  for (int i = 0; i < turns; ++i) {
    a = std::min(a, fastestSeconds(ours, 1));
    b = std::min(b, fastestSeconds(reference, 1));
  }
  return {a, b};
}

const std::shared_ptr<ZVRendererMetalState>& metalState() {
  static const auto state = ZVRendererMetalState::initWithDevice(Device::createSystemDefault());
  return state;
}

FunctionPtr function(const char* name) { return metalState()->defaultLibrary()->newFunctionWithName(name); }

// Fills whole rows byte by byte with a fixed pattern, so an RG8 plane gets its two channels from
// neighbouring bytes. Byte 2 of row 1 is 14 + 13 + (2 ^ 1) = 30. The content depends on position
// only, so both lenses and every run see the same input.
TexturePtr plane(PixelFormat format, uint32_t w, uint32_t h) {
  TexturePtr t = Texture::create(TextureDescriptor::texture2D(format, w, h));
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* row = t->row(y);
    for (size_t i = 0; i < t->bytesPerRow(); ++i) row[i] = static_cast<uint8_t>((i * 7 + y * 13 + (i ^ y)) & 0xFF);
  }
  return t;
}

BufferPtr buffer(const void* bytes, size_t length) { return metalState()->device()->newBuffer(bytes, length); }

// One compute function over its whole destination on this thread.
void compute(const char* name, const ArgumentTable& args, uint32_t width, uint32_t height) {
  // Kernels are kept by name across calls, so the lookup is paid on first use only, and keeping
  // the fastest turn drops that cost from the result. The map has no lock, so compute must stay on
  // one thread.
  static std::map<std::string, ComputeKernel> kernels;
  auto& k = kernels[name];
  if (!k) k = function(name)->computeKernel();
  k(args, ComputeRows{width, 0, height, 0});
}

// One fragment function over the six faces of a cube on this thread.
void cube(const FragmentFunction& fragment, const ArgumentTable& args, const TexturePtr& target) {
  // The six faces are targets of a single fragment call instead of six calls; the row range spans
  // one face, since they share its size.
  std::vector<RenderTarget> targets;
  for (uint32_t face = 0; face < 6; ++face) targets.push_back({target.get(), face});
  FragmentRows rows;
  rows.width = target->width();
  rows.firstRow = 0;
  rows.endRow = target->height();
  rows.targets = targets;
  fragment(args, rows);
}

// A 200° equidistant lens of the whole image, as the two record versions hold it.
LensCalibrationV1 lensV1(double poseY) {
  // Lengths are in units of the image width: the rim, 100° or 1.7453 rad off axis, falls at radius
  // 0.5, which gives a scale of 0.5 / 1.7453 = 0.2865 per radian.
  LensCalibrationV1 lens;
  lens.imageWidthpix = lens.imageHeightpix = 1;
  lens.unNormalizationLength = 1;
  lens.focalLength = 1;
  lens.scaleX = lens.scaleY = static_cast<float>(0.5 / (std::numbers::pi * 100 / 180));
  lens.poseangleYdeg = static_cast<float>(poseY);
  return lens;
}
LensCalibrationV2 lensV2(double poseY) {
  // The same lens in pixels: 752 / 1.7453 = 430.9 pixels per radian, which is lensV1's 0.2865
  // times 1504. The two must stay equal, or the two sides would map different parts of the image.
  LensCalibrationV2 lens;
  lens.lensKp1 = static_cast<float>((kLens / 2.0) / (std::numbers::pi * 100 / 180));
  lens.stretchFactor = 1;
  lens.calibImgWidth = lens.calibImgHeight = kLens;
  lens.poseangleYdeg = static_cast<float>(poseY);
  return lens;
}

void BM_ImageQualityChainAgainstPlainStitch(benchmark::State& state) {
  const auto textures = ZVTextureManager::initWithDevice(metalState()->device());
  const auto iq = ZVRendererIQTextures::initWithTextureManager(*textures);
  const TexturePtr y[2] = {plane(PixelFormat::R8Unorm, kLens, kLens), plane(PixelFormat::R8Unorm, kLens, kLens)};
  const TexturePtr c[2] = {plane(PixelFormat::RG8Unorm, kLens / 2, kLens / 2),
                           plane(PixelFormat::RG8Unorm, kLens / 2, kLens / 2)};
  // The lenses look in opposite directions, half a turn apart about Y. Our passes bind the V1
  // records and the plain stitch binds the V2 ones.
  const LensCalibrationV1 v1[2] = {lensV1(0), lensV1(180)};
  const LensCalibrationV2 v2[2] = {lensV2(0), lensV2(180)};
  const BufferPtr calV1[2] = {buffer(&v1[0], sizeof v1[0]), buffer(&v1[1], sizeof v1[1])};
  const BufferPtr calV2[2] = {buffer(&v2[0], sizeof v2[0]), buffer(&v2[1], sizeof v2[1])};

  ZVSphericalWorkingTextureState textureState({kFace, kFace}, {kFace, kFace});
  // Clamped to at least 1 because it divides on the next line. That division truncates: a value of
  // 4 would give exposure images of 376 × 376.
  const auto d = static_cast<uint32_t>(std::max(1, textureState.thumbnailDivisionValueFromInputSize({kLens, kLens})));
  const uint32_t e = kLens / d;
  const TexturePtr exposure[2] = {Texture::create(TextureDescriptor::texture2D(PixelFormat::RGBA16Unorm, e, e)),
                                  Texture::create(TextureDescriptor::texture2D(PixelFormat::RGBA16Unorm, e, e))};
  const ZVIQImageParamsBufferLayout lec{256, 768, 40, kLens / 2, 0, 1024, kLens / 2, kLens / 2};
  const BufferPtr imageParams = buffer(&lec, sizeof lec);

  // White balance, the LUT pair and its weights as after a white balance at 4000 K.
  ZVAWBAndColorCorrection awb{};
  awb.rgbScales[0] = 1.3f, awb.rgbScales[1] = 1, awb.rgbScales[2] = 1.6f;
  // Elements 0, 5 and 10 are the diagonal of a matrix with four entries to a column; with the
  // zeros from the braces it is the identity, so only the scales change colour.
  awb.colorMatrix[0] = awb.colorMatrix[5] = awb.colorMatrix[10] = 1;
  awb.thresh = ZVRendererAWBState::kFullThreshold;
  const BufferPtr awbBuffer = buffer(&awb, sizeof awb);
  const float weights[2] = {0.45f, 0.55f};
  const BufferPtr weightsBuffer = buffer(weights, sizeof weights);

  const auto awbState = ZVRendererAWBState::initWithMetalState(metalState(), {1035, 690}, 128, 128);
  // Read back from the state instead of repeating the numbers above, so the textures and the
  // passes over them share whatever size it chose.
  const platform::Size statsSize = awbState->awbTextureSize();
  const auto sw = static_cast<uint32_t>(statsSize.width), sh = static_cast<uint32_t>(statsSize.height);
  const TexturePtr stats = Texture::create(TextureDescriptor::texture2D(PixelFormat::RGBA16Unorm, sw, sh));
  const TexturePtr thumb = Texture::create(TextureDescriptor::texture2D(PixelFormat::RGBA16Unorm, 45, 30));
  const TexturePtr cc = Texture::create(TextureDescriptor::texture2D(PixelFormat::RGBA16Unorm, sw, sh));
  const TexturePtr bp = Texture::create(TextureDescriptor::texture2D(PixelFormat::R16Unorm, sw, sh));
  const float luma[4] = {0.3f, 0.55f, 0.15f, 0}, blackpoints[4] = {0.01f, 0.01f, 0.01f, 0};
  const BufferPtr lumaBuffer = buffer(luma, sizeof luma), bpBuffer = buffer(blackpoints, sizeof blackpoints);
  const BufferPtr histogramRGB = metalState()->device()->newBuffer(3 * 4096 * 4);
  const BufferPtr histogramY = metalState()->device()->newBuffer(4096 * 4);
  const BufferPtr statsBuffer = metalState()->device()->newBuffer(ZVRendererAWBState::kStatsBufferLength);
  const auto params = std::make_shared<ZVNewIQPostStitchParams>();
  // Zeroed first, then given equal gain and exposure times 10% apart, so the two lenses' inputs
  // differ.
  vrqpreInputParams front{}, back{};
  front.gain = back.gain = 65536;
  front.exposureTime = 1000;
  back.exposureTime = 1100;

  const TexturePtr ourCubes[2] = {Texture::create(TextureDescriptor::textureCube(PixelFormat::RGBA8Unorm, kFace)),
                                  Texture::create(TextureDescriptor::textureCube(PixelFormat::RGBA8Unorm, kFace))};
  const TexturePtr plainCubes[2] = {Texture::create(TextureDescriptor::textureCube(PixelFormat::RGBA8Unorm, kFace)),
                                    Texture::create(TextureDescriptor::textureCube(PixelFormat::RGBA8Unorm, kFace))};
  const FragmentFunction& iqCube = function("fragmentShaderFishEyeToCubeIQ8")->fragmentFunction();
  const FragmentFunction& plainCube = function("fragmentShaderFisheyeYUVFunctionV2CubeMap")->fragmentFunction();

  // Captured by reference and never reset. As the timed body below calls ours three times, every
  // turn starts at a multiple of 3 and runs the cadence block exactly once.
  int frame = 0;
  const auto ours = [&] {
    // This pass has to come first: the statistics and the cube passes both read the exposure
    // images it writes.
    for (int lens = 0; lens < 2; ++lens) {
      ArgumentTable a;
      a.setTexture(y[lens], 0);
      a.setTexture(c[lens], 1);
      a.setTexture(exposure[lens], 2);
      a.setTexture(iq->toneCurveFlatInverseLutTexture()->texture(), 3);
      a.setTexture(iq->toneCurveSRGBInverseLutTexture()->texture(), 4);
      // The second argument of setBuffer is the byte offset, the third the binding index; setBytes
      // below takes pointer, length and index.
      a.setBuffer(calV1[lens], 0, 0);
      a.setBuffer(imageParams, 0, 1);
      compute("yCbCrExposureCompIQ8", a, e, e);
    }
    // The cadence: statistics, white balance and the tone-mapping passes every third frame.
    if (frame++ % 3 == 0) {
      ArgumentTable s;
      s.setTexture(exposure[0], 0);
      s.setTexture(exposure[1], 1);
      s.setTexture(stats, 2);
      s.setBuffer(calV1[0], 0, 0);
      s.setBuffer(calV1[1], 0, 1);
      compute("eacStatsImageGenerate", s, sw, sh);
      ArgumentTable t;
      t.setTexture(stats, 0);
      t.setTexture(thumb, 1);
      t.setBuffer(awbState->awbThumbDataBuffer(), 0, 0);
      compute("computeThumbnail", t, 45, 30);
      // A row is 45 pixels × 4 channels × 2 bytes = 360 bytes. Copying row by row packs them
      // without gaps, whatever the texture's row stride: row 29 starts at byte 10,440 and the data
      // ends at 10,800.
      for (uint32_t row = 0; row < 30; ++row)
        std::memcpy(static_cast<uint8_t*>(statsBuffer->contents()) + row * 360, thumb->row(row), 360);
      // Needs the thumbnail copied first. Its result is not fed to the passes below, which bind
      // the fixed awbBuffer and weights, so their settings are the same in every frame.
      awbState->updateAWBWithStatsBuffer(statsBuffer, front, back, params, false);
      const uint8_t rgb = 1;
      ArgumentTable w;
      w.setTexture(stats, 0);
      w.setTexture(cc, 1);
      w.setBuffer(awbBuffer, 0, 0);
      w.setBuffer(lumaBuffer, 0, 1);
      w.setBytes(&rgb, 1, 2);
      compute("applyWBScalesAndColorMatrix", w, sw, sh);
      ArgumentTable h;
      h.setTexture(cc, 0);
      h.setBuffer(histogramRGB, 0, 0);
      compute("imageHistogram4096", h, 1, 1);
      // Reads the corrected image cc and writes bp, which the histogram after it reads, so these
      // steps have to keep their order.
      ArgumentTable b;
      b.setTexture(cc, 0);
      b.setTexture(bp, 1);
      b.setBuffer(bpBuffer, 0, 0);
      b.setBuffer(lumaBuffer, 0, 1);
      compute("compensateBlackpoint", b, sw, sh);
      ArgumentTable hy;
      hy.setTexture(bp, 0);
      hy.setBuffer(histogramY, 0, 0);
      compute("imageHistogram4096", hy, 1, 1);
    }
    for (int lens = 0; lens < 2; ++lens) {
      ArgumentTable a;
      a.setTexture(exposure[lens], 0);
      a.setTexture(iq->lutD50Texture()->texture(), 1);
      a.setTexture(iq->lutD78Texture()->texture(), 2);
      a.setTexture(iq->toneCurveRGBDirectLutTexture()->texture(), 3);
      a.setTexture(iq->toneCurveZelvoColorDirectLutTexture()->texture(), 4);
      a.setBuffer(awbBuffer, 0, 0);
      a.setBuffer(weightsBuffer, 0, 1);
      a.setBuffer(calV1[lens], 0, 2);
      cube(iqCube, a, ourCubes[lens]);
    }
  };
  const auto reference = [&] {
    for (int lens = 0; lens < 2; ++lens) {
      ArgumentTable a;
      a.setTexture(y[lens], 0);
      a.setTexture(c[lens], 1);
      a.setBuffer(calV2[lens], 0, 0);
      cube(plainCube, a, plainCubes[lens]);
    }
  };

  double a = 0, b = 0;
  for (auto _ : state) {
    // Three frames a turn, so that each turn carries one frame of cadence work.
    std::tie(a, b) = fastestInTurns(
        [&] {
          for (int i = 0; i < 3; ++i) ours();
        },
        [&] {
          for (int i = 0; i < 3; ++i) reference();
        });
    benchmark::DoNotOptimize(ourCubes[0]->row(0));
  }
  // a and b each cover three frames, so the per-frame figures divide by 3: 0.09 s gives 30 ms. The
  // ratio needs no division, as it cancels out.
  state.counters["chain_ms"] = a / 3 * 1e3;
  state.counters["stitch_ms"] = b / 3 * 1e3;
  state.counters["chain_to_stitch_ratio"] = a / b;
}
// One iteration is enough, since it already repeats both sides over three turns.
BENCHMARK(BM_ImageQualityChainAgainstPlainStitch)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
