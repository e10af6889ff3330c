/*
 * Checks the kernels that prepare image statistics for white balance and tone mapping. A helper
 * keeps one image in two forms, a texture for the GPU thumbnail pass and a planar copy for the awb
 * library, and the two 45 × 30 results must be identical. Recording beds check bindings, labels,
 * fences and the cases in which nothing is encoded. The last test runs white balance and black
 * point compensation on one colour and compares the output with values worked out by hand.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "OmniraKit/Renderer/Kernels/ZVIQGTMCompensateBpKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVIQThumbnailKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVIQWBParamsKernel.h"
#include "OmniraKit/Renderer/RendererTestBed.h"
#include "OmniraKit/Renderer/ZVRendererAWBState.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/awb.h"

namespace {

using platform::gpu::PixelFormat;
using platform::gpu::TexturePtr;
using Bindings = std::map<size_t, std::string>;

// A statistics image of W × H, its planar copy for the library, and the thumbnail the GPU makes.
struct Statistics {
  Statistics(const RendererTestBed& bed, uint32_t w, uint32_t h) : width(w), height(h), planar(size_t{3} * w * h) {
    image = bed.texture("stats", PixelFormat::RGBA16Unorm, w, h);
  }
  // Writes the same pixel to the texture and to the planar copy. Fill images only through here, or
  // the GPU and the library would be working on different data.
  void set(uint32_t x, uint32_t y, uint16_t r, uint16_t g, uint16_t b) {
    auto* texel = reinterpret_cast<uint16_t*>(image->row(y)) + 4 * size_t{x};
    texel[0] = r;
    texel[1] = g;
    texel[2] = b;
    texel[3] = 65535;
    // In a 90 × 60 image a plane has 5400 values, so pixel (1, 2) has red at 181, green at 5581
    // and blue at 10981.
    const size_t plane = size_t{width} * height, i = size_t{y} * width + x;
    planar[i] = r;
    planar[plane + i] = g;
    planar[2 * plane + i] = b;
  }
  // The GPU thumbnail split into the library's four planes.
  std::unique_ptr<awb::stats> gpu(const RendererTestBed& bed) {
    ZVIQThumbnailKernel kernel(bed.device, bed.metalState->defaultLibrary(), true);
    // Integer division drops the remainder: 1935 / 45 = 43, but 92 / 45 = 2 with two columns left
    // over. The image must be at least 45 × 30, or a window would have no pixels. The third value
    // is the number of pixels in a window.
    const ZVAWBThumbData windows{width / 45, height / 30, (width / 45) * (height / 30),
                                 ZVRendererAWBState::kThumbNormalisation};
    auto record = bed.device->newBuffer(&windows, sizeof windows);
    auto thumb = bed.texture("thumb", PixelFormat::RGBA16Unorm, 45, 30);
    auto cb = bed.commandBuffer();
    kernel.encodeToCommandBuffer(cb, image, thumb, record);
    cb->commit();
    cb->waitUntilCompleted();
    // An ASSERT macro returns without a value and would not compile in a function that returns the
    // statistics, so a failure is only noted and the reading goes on.
    EXPECT_FALSE(cb->error()) << platform::describeError(cb->error());
    auto s = std::make_unique<awb::stats>();
    // As the white-balance state reads it after the blit: rows of 45 texels back to back.
    std::vector<uint16_t> packed(45 * 30 * 4);
    // The offset counts 16-bit components while memcpy counts bytes: 45 texels are 180 components
    // or 360 bytes.
    for (uint32_t y = 0; y < 30; ++y) std::memcpy(&packed[45 * 4 * y], thumb->row(y), 45 * 8);
    for (uint32_t y = 0; y < 30; ++y) ZVRendererAWBState::deinterleaveStatsRow(packed.data(), y, *s);
    return s;
  }
  std::unique_ptr<awb::stats> library() const {
    auto s = std::make_unique<awb::stats>();
    // Height comes before width, and both are narrowed to 16 bits, so neither side may exceed
    // 65535.
    awb::computeThumbnails(planar.data(), static_cast<uint16_t>(height), static_cast<uint16_t>(width), s.get());
    return s;
  }
  uint32_t width, height;
  std::vector<uint16_t> planar;
  TexturePtr image;
};

// Compares all 45 × 30 = 1350 windows exactly. A window counts once however many of its four
// values differ.
void expectSame(const awb::stats& a, const awb::stats& b) {
  size_t differences = 0;
  for (size_t i = 0; i < 1350; ++i)
    differences += a.r[i] != b.r[i] || a.g[i] != b.g[i] || a.b[i] != b.b[i] || a.noSat[i] != b.noSat[i];
  EXPECT_EQ(differences, 0u);
}

TEST(ZVIQThumbnailKernel, EqualsTheLibraryThumbnailOnRandomCameraSizedStatistics) {
  RendererTestBed bed(false);
  Statistics s(bed, 1935, 1290);  // windows of 43 × 43 = 1849 pixels
  std::mt19937 random(61);
  // Values around the saturation limit as often as anywhere else, so the counts are mixed.
  std::uniform_int_distribution<uint32_t> any(0, 65535), nearLimit(58740, 58760);
  for (uint32_t y = 0; y < s.height; ++y)
    for (uint32_t x = 0; x < s.width; ++x) {
      // One draw in four comes from 58740 to 58760, a range that straddles the limit of 58752, so
      // an off-by-one in the comparison would change the counts.
      const auto v = [&] { return static_cast<uint16_t>(random() % 4 == 0 ? nearLimit(random) : any(random)); };
      // Separate declarations fix the order of the draws; inside the call's argument list the
      // order would be unspecified and the image could vary between compilers.
      const uint16_t r = v(), g = v(), b = v();
      s.set(x, y, r, g, b);
    }
  const auto gpu = s.gpu(bed);
  const auto reference = s.library();
  expectSame(*gpu, *reference);
  // Not a trivially equal pair: the shares differ between windows.
  bool varied = false;
  for (size_t i = 1; i < 1350; ++i) varied |= gpu->noSat[i] != gpu->noSat[0];
  EXPECT_TRUE(varied);
}

TEST(ZVIQThumbnailKernel, UnsaturatedShareCountsPixelsWhoseLargestComponentIsBelowTheLimit) {
  struct Row {
    const char* name;
    uint16_t r, g, b;
    uint16_t share;
  };
  // The limit itself already counts as saturated: 58752 in a single channel gives a share of 0,
  // while 58751 in all three gives the full share, 65535.
  const Row rows[] = {
      {"every pixel at the limit in one channel", 10, 58752, 10, 0},
      {"every pixel saturated", 65535, 65535, 65535, 0},
      {"every pixel one level below", 58751, 58751, 58751, 65535},
      {"dark", 0, 0, 0, 65535},
  };
  RendererTestBed bed(false);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // 90 × 60 gives windows of 2 × 2 pixels, the same in every window, so the first and last
    // entries stand for the rest.
    Statistics s(bed, 90, 60);
    for (uint32_t y = 0; y < 60; ++y)
      for (uint32_t x = 0; x < 90; ++x) s.set(x, y, row.r, row.g, row.b);
    const auto gpu = s.gpu(bed);
    expectSame(*gpu, *s.library());
    EXPECT_EQ(gpu->noSat[0], row.share);
    EXPECT_EQ(gpu->noSat[1349], row.share);
    // The mean of equal pixels must be the value itself, with no rounding loss. Entry 700 is row
    // 15, column 25.
    EXPECT_EQ(gpu->g[700], row.g);
  }
}

TEST(ZVIQThumbnailKernel, PixelsRightOfOrBelowTheWindowsAreNotCounted) {
  RendererTestBed bed(false);
  Statistics s(bed, 92, 61);  // two columns and one row beyond 45 × 2 by 30 × 2
  // Pixels outside the windows get saturated red. Counting any of them would raise the red mean
  // above 1000 and lower the unsaturated share.
  for (uint32_t y = 0; y < 61; ++y)
    for (uint32_t x = 0; x < 92; ++x) s.set(x, y, x >= 90 || y >= 60 ? 65535 : 1000, 1000, 1000);
  const auto gpu = s.gpu(bed);
  // Entry 44 ends the first row, next to the spare columns; entry 1349 is the corner next to both
  // the spare columns and the spare row.
  EXPECT_EQ(gpu->r[44], 1000);
  EXPECT_EQ(gpu->r[1349], 1000);
  EXPECT_EQ(gpu->noSat[1349], 65535);
}

TEST(ZVIQStatisticsKernels, PassesBindTheirResourcesAndNothingIsEncodedForAnEmptyDestination) {
  RendererTestBed bed(true);
  const auto library = bed.metalState->defaultLibrary();
  ZVIQThumbnailKernel thumbnail(bed.device, library, true);
  ZVIQWBParamsKernel wb(bed.device, library, true);
  ZVIQGTMCompensateBpKernel bp(bed.device, library, true);
  auto buffer = [&](const char* label) {
    auto b = bed.device->newBuffer(80);
    b->setLabel(label);
    return b;
  };
  auto t = [&](const char* label) { return bed.texture(label, PixelFormat::RGBA16Unorm, 45, 30); };
  // All three calls have a null destination, so none may record a pass.
  thumbnail.encodeToCommandBuffer(bed.commandBuffer(), t("in"), nullptr, buffer("thumbData"));
  wb.encodeToCommandBuffer(bed.commandBuffer(), t("in"), nullptr, buffer("awb"), buffer("luma"), true);
  bp.encodeToCommandBuffer(bed.commandBuffer(), t("in"), nullptr, buffer("bp"), buffer("luma"));
  EXPECT_TRUE(bed.passes().empty());
  // The refused calls must not have built a pipeline either, so creation has to wait for an encode
  // that does real work.
  EXPECT_FALSE(thumbnail.computePipeline() || wb.computePipeline() || bp.computePipeline());

  thumbnail.encodeToCommandBuffer(bed.commandBuffer(), t("in"), t("thumb"), buffer("thumbData"));
  wb.encodeToCommandBuffer(bed.commandBuffer(), t("in"), t("cc"), buffer("awb"), buffer("luma"), false);
  bp.encodeToCommandBuffer(bed.commandBuffer(), t("cc"), t("comp"), buffer("bp"), buffer("luma"));
  const auto passes = bed.passes();
  ASSERT_EQ(passes.size(), 3u);
  struct Row {
    const char* pipeline;
    const char* label;
    Bindings textures, buffers;
  };
  const Row rows[] = {
      {"computeThumbnail", "computeThumbnailEncoder", {{0, "in"}, {1, "thumb"}}, {{0, "thumbData"}}},
      {"applyWBScalesAndColorMatrix", "WBParamsEncoder", {{0, "in"}, {1, "cc"}}, {{0, "awb"}, {1, "luma"}}},
      {"compensateBlackpoint", "iqCompensateBlackpointEncoder", {{0, "cc"}, {1, "comp"}}, {{0, "bp"}, {1, "luma"}}},
  };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(rows[i].pipeline);
    EXPECT_EQ(passes[i].pipeline, rows[i].pipeline);
    EXPECT_EQ(passes[i].label, rows[i].label);
    EXPECT_EQ(passes[i].textures, rows[i].textures);
    EXPECT_EQ(passes[i].buffers, rows[i].buffers);
  }
  // The flag follows the two buffers, in slot 2, and is bound even when it is false.
  EXPECT_EQ(passes[1].bytes.at(2), std::vector<uint8_t>{0});  // outputRGB, one byte
}

TEST(ZVIQWBParamsKernel, CombinedPassWaitsOnlyForAGivenFenceAndNeverUpdatesIt) {
  RendererTestBed bed(true);
  ZVIQWBParamsKernel wb(bed.device, bed.metalState->defaultLibrary(), true);
  auto t = [&](const char* label, uint32_t w, uint32_t h) { return bed.texture(label, PixelFormat::RGBA16Unorm, w, h); };
  auto awb = bed.device->newBuffer(80), luma = bed.device->newBuffer(16);
  auto fence = bed.device->newFence();
  fence->setLabel("f");
  for (const bool withFence : {false, true}) {
    SCOPED_TRACE(withFence);
    bed.device->recording()->clear();
    // Two pairs of source and destination go through one encoder: stats to cc, then thumb to
    // lumaThumb. That is why one pass holds two dispatches.
    wb.encodeToCommandBuffer(bed.commandBuffer(), t("stats", 90, 60), t("cc", 90, 60), true, t("thumb", 45, 30),
                             t("lumaThumb", 45, 30), awb, luma, false, withFence ? fence : nullptr);
    const auto passes = bed.passes();
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].label, "WBParamsEncoder");
    size_t waits = 0, updates = 0, dispatches = 0;
    for (const auto& w : passes[0].work) {
      // rfind with position 0 tests for a prefix, and the resulting bool adds 0 or 1 to the count.
      waits += w.rfind("waitForFence", 0) == 0;
      updates += w.rfind("updateFence", 0) == 0;
      dispatches += w.rfind("dispatch", 0) == 0;
    }
    EXPECT_EQ(waits, withFence ? 1u : 0u);
    EXPECT_EQ(updates, 0u);
    EXPECT_EQ(dispatches, 2u);
    EXPECT_EQ(passes[0].textures, (Bindings{{0, "thumb"}, {1, "lumaThumb"}}));  // the last dispatch's
  }
  bed.device->recording()->clear();
  // The first destination is null while the second pair is complete, and still nothing is encoded:
  // the call is refused as a whole, fence wait included.
  wb.encodeToCommandBuffer(bed.commandBuffer(), t("stats", 90, 60), nullptr, true, t("thumb", 45, 30),
                           t("lumaThumb", 45, 30), awb, luma, false, fence);
  EXPECT_TRUE(bed.passes().empty());
}

// What the statistics shaders write, on the CPU device.
TEST(ZVIQStatisticsKernels, WhiteBalanceAndBlackPointReachColourAndLuma) {
  RendererTestBed bed(false);
  const auto library = bed.metalState->defaultLibrary();
  ZVIQWBParamsKernel wb(bed.device, library, true);
  ZVIQGTMCompensateBpKernel bp(bed.device, library, true);
  auto in = bed.texture("in", PixelFormat::RGBA16Unorm, 4, 2);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 4; ++x) {
      auto* p = reinterpret_cast<uint16_t*>(in->row(y)) + 4 * x;
      // The scales 2, 1 and 4 below bring all three channels to 32768, so a scale applied to the
      // wrong channel is visible at once.
      p[0] = 16384, p[1] = 32768, p[2] = 8192, p[3] = 65535;
    }
  ZVAWBAndColorCorrection record{};
  record.rgbScales[0] = 2, record.rgbScales[1] = 1, record.rgbScales[2] = 4;
  record.colorMatrix[0] = record.colorMatrix[5] = record.colorMatrix[10] = 1;  // identity columns
  // The coefficients add up to 1, so a grey of 32768 must give a luma of 32768.
  const float lumaCoeffs[4] = {0.25f, 0.5f, 0.25f, 0};
  const float blackpoints[4] = {0.25f, 0.5f, 0.125f, 0};
  auto awb = bed.device->newBuffer(&record, sizeof record), luma = bed.device->newBuffer(lumaCoeffs, 16),
       bps = bed.device->newBuffer(blackpoints, 16);
  auto colour = bed.texture("cc", PixelFormat::RGBA16Unorm, 4, 2);
  auto lumaOut = bed.texture("y", PixelFormat::R16Unorm, 4, 2);
  auto compensated = bed.texture("bp", PixelFormat::R16Unorm, 4, 2);
  auto cb = bed.commandBuffer();
  // The flag selects colour output when true and luma when false. The black point pass reads the
  // colour texture written here, so it has to come later in the same command buffer.
  wb.encodeToCommandBuffer(cb, in, colour, awb, luma, true);
  wb.encodeToCommandBuffer(cb, in, lumaOut, awb, luma, false);
  bp.encodeToCommandBuffer(cb, colour, compensated, bps, luma);
  cb->commit();
  cb->waitUntilCompleted();
  ASSERT_FALSE(cb->error()) << platform::describeError(cb->error());
  const auto* c = reinterpret_cast<const uint16_t*>(colour->row(1)) + 4 * 3;
  EXPECT_NEAR(c[0], 32768, 1);
  EXPECT_NEAR(c[1], 32768, 1);
  EXPECT_NEAR(c[2], 32768, 1);
  EXPECT_EQ(c[3], 65535);
  // This texture has one component per texel, so index 3 is the fourth texel itself, without the
  // factor of four used for colour.
  EXPECT_NEAR(reinterpret_cast<const uint16_t*>(lumaOut->row(1))[3], 32768, 1);
  // (0.5 − 0.25) / 0.75, (0.5 − 0.5) / 0.5, (0.5 − 0.125) / 0.875 weighted 1/4, 1/2, 1/4.
  const double expected = (0.25 * (0.25 / 0.75) + 0.25 * (0.375 / 0.875)) * 65535;
  EXPECT_NEAR(reinterpret_cast<const uint16_t*>(compensated->row(0))[0], expected, 2);
}

}  // namespace
