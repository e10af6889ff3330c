/*
 * Feeds the band reprojection, cost map, displacement and derivative kernels small synthetic
 * pictures whose right answer can be worked out by hand, then compares the texels they write.
 * Inputs are written straight into texture rows or buffer contents, a kernel is encoded on a
 * command buffer, and `run` commits it and waits; outputs may be read only after that.
 * `uniformsOf` and `derivative` build the inputs that several tests would otherwise repeat. The
 * last test commits by itself, because there an error on the command buffer is the expected
 * result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "OmniraKit/Renderer/BackToBackLenses.h"
#include "OmniraKit/Renderer/Kernels/ZVBandReprojectionKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVCostMapKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVDisplacementMapKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVImageDerivativeKernel.h"
#include "OmniraKit/Renderer/RendererTestBed.h"
#include "OmniraKit/Renderer/ZVRendererUtilities.h"
#include "OmniraKit/Seams/ZVSeamSearch.h"
#include "OmniraKit/Seams/ZVWarpDisplacement.h"
#include "platform/gpu/PixelFormat.h"
#include "platform/gpu/Texture.h"
#include "platform/media/PixelBuffer.h"

namespace {

using platform::gpu::PixelFormat;
using Uniforms = ZVWarpDisplacement::Uniforms;
constexpr int kW = ZVWarpDisplacement::kCostMapWidth;

// Returns the kernel by value, and most tests encode on the temporary. It is gone before `run`
// commits, so the command buffer must not depend on the kernel object still being alive.
template <class Kernel>
Kernel kernelOf(const RendererTestBed& bed) {
  const auto& k = bed.stateManager->kernels();
  return Kernel(k->device(), k->library(), k->dispatchThreadsSupport());
}

// The wait makes the output rows readable. An error is reported without ending the test, so
// comparisons after it still run and may fail as well.
void run(const platform::gpu::CommandBufferPtr& cb) {
  cb->commit();
  cb->waitUntilCompleted();
  EXPECT_FALSE(cb->error()) << platform::describeError(cb->error());
}

// The uniforms of the given per-column pairs, with the header of a 1024-column seam.
platform::gpu::BufferPtr uniformsOf(const RendererTestBed& bed, const std::vector<std::array<float, 2>>& pairs) {
  auto buffer = bed.device->newBuffer(sizeof(Uniforms));
  auto& u = *static_cast<Uniforms*>(buffer->contents());
  // Must come before the loop: it fills the struct from a flat path at row 118, and the loop then
  // puts the test's own pairs and sums in place of whatever that path gave.
  ZVWarpDisplacement::processShortestPath(std::vector<int32_t>(kW, 118), {}, u);  // the header
  float sx = 0, sy = 0;
  for (int i = 0; i < kW; ++i) {
    u.pairs[i][0] = pairs[i][0];
    u.pairs[i][1] = pairs[i][1];
    // Running totals that include the column itself. With only pairs[500] = 1, the sums are 0 up
    // to column 499 and 1 from column 500 on, so the total over a range of columns is the
    // difference of two entries.
    u.horizontalSums[i] = sx += pairs[i][0];
    u.verticalSums[i] = sy += pairs[i][1];
  }
  return buffer;
}

// A derivative band whose gradient magnitude down every column is `magnitude`(row).
template <class F>
platform::gpu::TexturePtr derivative(const RendererTestBed& bed, F magnitude) {
  auto t = bed.texture("derivative", PixelFormat::RG16Float, 1024, 73);
  for (uint32_t y = 0; y < 73; ++y) {
    auto* row = reinterpret_cast<uint16_t*>(t->row(y));
    const uint16_t value = platform::gpu::floatToHalf(static_cast<float>(magnitude(y)));
    for (uint32_t x = 0; x < 1024; ++x) {
      // The first channel is the gradient across and the second the gradient down, so the
      // magnitude is `value` alone.
      row[2 * x] = 0;
      row[2 * x + 1] = value;
    }
  }
  return t;
}

constexpr uint32_t kLens = 512;
constexpr double kPi = 3.14159265358979;

// Where a pixel of a lens picture looks, for the equidistant lens of a record without lens data
// (95° over the inscribed circle): its angle off the axis and its azimuth (counter-clockwise from
// the right, the picture's rows running down), both in degrees.
void directionOfPixel(uint32_t x, uint32_t y, double& theta, double& azimuth) {
  // Measured from pixel centres, with dy flipped because rows run down while the azimuth turns
  // counter-clockwise.
  const double dx = x + 0.5 - 0.5 * kLens, dy = 0.5 * kLens - (y + 0.5);
  // The angle grows linearly with the radius: 256 pixels from the centre is 95°, so 90° lies about
  // 242.5 pixels out.
  theta = std::hypot(dx, dy) / (0.5 * kLens) * 95.0;
  // atan2 gives −180 to 180; adding 360 before the remainder brings it into 0 to 360, so −90
  // becomes 270 and the quarter taken from it is never negative.
  azimuth = std::fmod(std::atan2(dy, dx) * 180 / kPi + 360, 360);
}

}  // namespace

TEST(WarpShaders, TheBandHoldsTheLensRingByAzimuthAndAngleOffTheAxis) {
  RendererTestBed bed(false);
  // Grey is the angle off the axis in degrees; red the azimuth's quarter.
  auto rgb = bed.texture("lens", PixelFormat::RGBA8Unorm, kLens, kLens);
  platform::media::PixelBufferAttributes attributes;
  attributes.pixelFormatType = platform::media::kPixelFormatType420YpCbCr8BiPlanarFullRange;
  attributes.width = kLens;
  attributes.height = kLens;
  auto frame = platform::media::PixelBuffer::create(attributes);
  ZVTexturePtr luma, chroma;
  // The plane textures have to exist before the loop, which paints the luma picture through them.
  ASSERT_FALSE(ZVRendererUtilities::createTexturesFromPixelBuffer(frame, bed.textureManager, &luma, &chroma));
  for (uint32_t y = 0; y < kLens; ++y)
    for (uint32_t x = 0; x < kLens; ++x) {
      double theta, azimuth;
      directionOfPixel(x, y, theta, azimuth);
      const auto grey = static_cast<uint8_t>(std::min(255.0, theta));
      uint8_t* p = rgb->row(y) + 4 * x;
      // The quarters 0 to 3 become 0, 60, 120 and 180, far enough apart to tell from one another.
      p[0] = static_cast<uint8_t>(60 * static_cast<int>(azimuth / 90));
      p[1] = p[2] = grey;
      p[3] = 255;
      luma->texture()->row(y)[x] = grey;
    }
  // 128 is neutral chroma, so the YCbCr picture is plain grey. The plane is half as wide but has
  // two bytes a texel, which makes kLens bytes a row.
  for (uint32_t y = 0; y < chroma->texture()->height(); ++y) std::memset(chroma->texture()->row(y), 128, kLens);
  auto calibration = bed.device->newBuffer(68);  // a record without lens data
  auto rgbBand = bed.texture("band", PixelFormat::RGBA16Unorm, 2048, 146);
  auto yuvBand = bed.texture("band", PixelFormat::RGBA16Unorm, 2048, 146);
  auto kernel = kernelOf<ZVBandReprojectionKernel>(bed);
  auto cb = bed.commandBuffer();
  kernel.encodeToCommandBuffer(cb, rgb, rgbBand, calibration);
  kernel.encodeToCommandBuffer(cb, luma->texture(), chroma->texture(), yuvBand, nullptr, calibration);
  run(cb);
  auto channel = [](const platform::gpu::TexturePtr& band, uint32_t x, uint32_t y, int c) {
    // 255 · 257 = 65535, so dividing by 257 brings the 16-bit value back to the byte scale the
    // lens was painted in, where grey reads as degrees.
    return reinterpret_cast<const uint16_t*>(band->row(y))[4 * x + c] / 257.0;
  };
  // Row y looks 90° + (y + 0.5 − 73) · 360 / 2048 off the axis, column x at (x + 0.5) · 360 / 2048.
  for (uint32_t y : {0u, 40u, 73u, 99u}) {  // inside the lens circle
    // Row 99 looks about 94.7° off the axis, just inside the 95° circle. The grey was cut to whole
    // degrees, which accounts for nearly all of the 1.01 tolerance.
    const double theta = 90 + (y + 0.5 - 73) * 360.0 / 2048;
    for (uint32_t x : {100u, 700u, 1900u}) {
      EXPECT_NEAR(channel(rgbBand, x, y, 1), theta, 1.01) << x << ", " << y;
      EXPECT_NEAR(channel(yuvBand, x, y, 0), theta, 1.01) << x << ", " << y;
    }
  }
  // A quarter of the ring is 512 columns, so x / 512 is the expected quarter. The chosen columns
  // lie well away from the quarter borders, where filtering could mix two reds.
  for (uint32_t x : {200u, 700u, 1200u, 1800u})
    EXPECT_EQ(channel(rgbBand, x, 73, 0), 60 * (x / 512)) << "the quarter of column " << x;
}

// A version 1 record is read as the stitch reads it (not as a version 2 record of its first 68
// bytes): the band of a 200° equidistant lens holds its ring at the angles the stitch projects.
TEST(WarpShaders, TheBandReadsAVersionOneLensAsTheStitchDoes) {
  RendererTestBed bed(false);
  auto rgb = bed.texture("lens", PixelFormat::RGBA8Unorm, kLens, kLens);
  for (uint32_t y = 0; y < kLens; ++y)
    for (uint32_t x = 0; x < kLens; ++x) {
      // The inscribed circle is now 100° off the axis, half of the 200° lens. That is why row 120,
      // at about 98.3°, can be checked here but would fall outside the 95° lens of the test
      // before.
      const double theta = std::hypot(x + 0.5 - 0.5 * kLens, y + 0.5 - 0.5 * kLens) / (0.5 * kLens) * 100.0;
      uint8_t* p = rgb->row(y) + 4 * x;
      p[0] = p[1] = p[2] = static_cast<uint8_t>(std::min(255.0, theta));  // whole degrees
      p[3] = 255;
    }
  const LensCalibrationV1 lens = equidistantV1Lens(0);
  auto calibration = bed.device->newBuffer(&lens, sizeof lens);
  auto band = bed.texture("band", PixelFormat::RGBA16Unorm, 2048, 146);
  auto cb = bed.commandBuffer();
  kernelOf<ZVBandReprojectionKernel>(bed).encodeToCommandBuffer(cb, rgb, band, calibration);
  run(cb);
  for (uint32_t y : {0u, 40u, 73u, 120u}) {
    const double theta = 90 + (y + 0.5 - 73) * 360.0 / 2048;
    for (uint32_t x : {100u, 900u, 1700u})
      EXPECT_NEAR(reinterpret_cast<const uint16_t*>(band->row(y))[4 * x + 1] / 257.0, theta, 1.5) << x << ", " << y;
  }
}

TEST(WarpShaders, TheDisplacementTextureSpreadsEachColumnOverItsWindowAndFadesIt) {
  RendererTestBed bed(false);
  std::vector<std::array<float, 2>> pairs(kW, {0.0f, 0.0f});
  // A single non-zero column makes the sum along a row equal to that row's fade times this pair,
  // however widely the window spreads it.
  pairs[500] = {1.0f, -2.0f};
  auto uniforms = uniformsOf(bed, pairs);
  auto texture = bed.texture("displacement", PixelFormat::RG32Float, 1024, 65);
  auto cb = bed.commandBuffer();
  kernelOf<ZVCostMapKernel>(bed).encodeToCommandBuffer(cb, texture, uniforms);
  run(cb);
  auto at = [&](uint32_t x, uint32_t y, int k) { return reinterpret_cast<const float*>(texture->row(y))[2 * x + k]; };
  struct Case {
    uint32_t row;
    float fade;
    int minSpread, maxSpread;  // columns the displacement reaches
  };
  // The seam row keeps each column's own; the zero-fading row has none; between, a window of
  // about 2 × 22.8 columns at half strength.
  for (const Case& c : {Case{64, 1.0f, 1, 1}, Case{32, 0.5f, 45, 47}, Case{0, 0.0f, 0, 0}}) {
    double sum[2] = {0, 0};
    int spread = 0;
    for (uint32_t x = 0; x < 1024; ++x) {
      sum[0] += at(x, c.row, 0);
      sum[1] += at(x, c.row, 1);
      // Counts the columns that received any of the first component, which measures the width of
      // the window in this row.
      spread += at(x, c.row, 0) != 0;
    }
    EXPECT_NEAR(sum[0], c.fade * 1.0, 1e-4) << "row " << c.row << ": the window keeps the total";
    EXPECT_NEAR(sum[1], c.fade * -2.0, 2e-4) << "row " << c.row;
    EXPECT_GE(spread, c.minSpread) << "row " << c.row;
    EXPECT_LE(spread, c.maxSpread) << "row " << c.row;
  }
  EXPECT_FLOAT_EQ(at(500, 64, 0), 1.0f);
  EXPECT_FLOAT_EQ(at(500, 64, 1), -2.0f);
}

TEST(WarpShaders, TheDisplacementWindowWrapsRoundTheRing) {
  RendererTestBed bed(false);
  std::vector<std::array<float, 2>> pairs(kW, {0.0f, 0.0f});
  // The impulse sits on the first column, so half of its window at row 32 has to come out at the
  // far end of the texture.
  pairs[0] = {1.0f, 0.0f};
  auto uniforms = uniformsOf(bed, pairs);
  auto texture = bed.texture("displacement", PixelFormat::RG32Float, 1024, 65);
  auto cb = bed.commandBuffer();
  kernelOf<ZVCostMapKernel>(bed).encodeToCommandBuffer(cb, texture, uniforms);
  run(cb);
  const auto* row = reinterpret_cast<const float*>(texture->row(32));
  EXPECT_GT(row[2 * 1023], 0.0f) << "the column before 0 is its neighbour";
  // Columns 1023 and 1 are both one step from column 0, so a window that is symmetric across the
  // wrap gives them the same value.
  EXPECT_FLOAT_EQ(row[2 * 1023], row[2 * 1]);
}

TEST(WarpShaders, TheDisplacementMapMovesTexelsByTheirColumnsPair) {
  RendererTestBed bed(false);
  // The texture is narrower than the kW columns of pairs. Every column carries the same pair, so
  // the expected result doesn't depend on how texels map to columns.
  constexpr uint32_t w = 64, h = 32;
  auto primary = bed.texture("primary", PixelFormat::R32Float, w, h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) reinterpret_cast<float*>(primary->row(y))[x] = static_cast<float>(x + 100 * y);
  // 4 texels right and 2 down everywhere.
  auto uniforms = uniformsOf(bed, std::vector<std::array<float, 2>>(kW, {4.0f / w, 2.0f / h}));
  // The pairs above are fractions of the texture size: 4 / 64 across and 2 / 32 down.
  auto destination = bed.texture("moved", PixelFormat::R32Float, w, h);
  auto cb = bed.commandBuffer();
  kernelOf<ZVDisplacementMapKernel>(bed).encodeToCommandBuffer(cb, primary, destination, uniforms);
  run(cb);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // Content that moves right and down is read from the left and above: texel (10, 5) takes (6,
      // 3), which holds 306. The width is below 100, so x + 100 * y names exactly one source
      // texel.
      const uint32_t sx = x < 4 ? 0 : x - 4, sy = y < 2 ? 0 : y - 2;  // clamped at the edges
      ASSERT_EQ(reinterpret_cast<const float*>(destination->row(y))[x], static_cast<float>(sx + 100 * sy))
          << x << ", " << y;
    }
}

TEST(WarpShaders, TheDerivativeIsTheLumaGradient) {
  RendererTestBed bed(false);
  auto band = bed.texture("band", PixelFormat::RGBA16Unorm, 1024, 73);
  // Luma rising by 1/100 a row; the columns alike, so no gradient across.
  for (uint32_t y = 0; y < 73; ++y) {
    auto* row = reinterpret_cast<uint16_t*>(band->row(y));
    // Row 30 holds 0.30 of full scale, stored as 19661. The last row, 72, holds 0.72, so the ramp
    // never saturates.
    const auto v = static_cast<uint16_t>(std::lround(65535.0 * y / 100));
    for (uint32_t x = 0; x < 4 * 1024; ++x) row[x] = x % 4 == 3 ? 65535 : v;
  }
  auto out = bed.texture("derivative", PixelFormat::RG16Float, 1024, 73);
  auto cb = bed.commandBuffer();
  kernelOf<ZVImageDerivativeKernel>(bed).encodeToCommandBuffer(cb, band, out);
  run(cb);
  auto g = [&](uint32_t x, uint32_t y, int k) {
    return platform::gpu::halfToFloat(reinterpret_cast<const uint16_t*>(out->row(y))[2 * x + k]);
  };
  for (uint32_t x : {0u, 511u, 1023u}) {
    // The expected slope is half the difference between the rows on either side: (0.31 − 0.29) / 2
    // = 0.01. At row 0 the clamped row above is row 0 itself, leaving (0.01 − 0) / 2 = 0.005.
    EXPECT_NEAR(g(x, 30, 1), 0.01f, 1e-4f);
    EXPECT_NEAR(g(x, 0, 1), 0.005f, 1e-4f) << "the top edge is clamped";
    EXPECT_EQ(g(x, 30, 0), 0.0f) << "across the ring, wrapping at column " << x;
  }
}

TEST(WarpShaders, ACostMapCheapAtOneDisplacementGivesThatSeam) {
  RendererTestBed bed(false);
  constexpr int cheapRow = 100;
  // The back band is read upside down and moved by the hypothesis: magnitudes symmetric about
  // the middle of row cheapRow's displacement agree there and nowhere else.
  const double centre = 0.5 * (72 + ZVWarpDisplacement::yDisp_to_fDisp(cheapRow, 1024, 148, 0.04f, 0.01f));
  // The bump has equal values at y and 2 · centre − y, and 2 · centre is 72 plus the displacement
  // of cheapRow. Front row y therefore matches back row 72 + d − y for that displacement d; with d
  // = 0 the centre would be 36, the middle of the 73 rows.
  auto bump = [&](uint32_t y) { return 0.05 + 0.2 * std::exp(-(y - centre) * (y - centre) / 12); };
  auto front = derivative(bed, bump), back = derivative(bed, bump);
  auto map = bed.texture("cost map", PixelFormat::RGBA16Unorm, 1024, 148);
  auto cb = bed.commandBuffer();
  kernelOf<ZVCostMapKernel>(bed).encodeToCommandBuffer(cb, front, back, map, nullptr);
  run(cb);
  std::vector<double> costs(1024 * 148);
  // Costs are laid out row after row, x + 1024 * y, the layout the path search below is given. The
  // first channel is scaled to 0 to 1 before the loss is turned into a cost.
  for (uint32_t y = 0; y < 148; ++y)
    for (uint32_t x = 0; x < 1024; ++x)
      costs[x + 1024 * y] = ZVSeamSearch::applyScaledLossToCost(
          reinterpret_cast<const uint16_t*>(map->row(y))[4 * x] / 65535.0, 1024);
  // Includes both ends of the ring, where sampling past the edge would show. The strict comparison
  // keeps the lowest row on a tie.
  for (uint32_t x : {0u, 300u, 1023u}) {
    uint32_t best = 0;
    for (uint32_t y = 1; y < 148; ++y)
      if (costs[x + 1024 * y] < costs[x + 1024 * best]) best = y;
    EXPECT_EQ(best, static_cast<uint32_t>(cheapRow)) << "column " << x;
  }
  // With the cheapest cell of the columns on one row, the closed path has no reason to leave it,
  // so it stays flat all the way round.
  EXPECT_EQ(ZVSeamSearch::computeShortestCircularPath(costs, 1024, 148, ZVSeamSearch::kMaxDy),
            std::vector<int32_t>(1024, cheapRow));
}

TEST(WarpShaders, TheSheerMapIsTheYPlaneInGrey) {
  RendererTestBed bed(false);
  auto luma = bed.texture("Y", PixelFormat::R8Unorm, 8, 4);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 8; ++x) luma->row(y)[x] = static_cast<uint8_t>(10 * x + y);
  auto out = bed.texture("sheer", PixelFormat::RGBA8Unorm, 4, 2);  // half the plane each way
  auto cb = bed.commandBuffer();
  kernelOf<ZVDisplacementMapKernel>(bed).encodeSheerGenerationToCommandBuffer(cb, luma, out);
  run(cb);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 4; ++x) {
      // Output (x, y) is luma (2x, 2y) exactly: (3, 1) reads 10 · 6 + 2 = 62. An average of the 2
      // × 2 block would come out 5.5 higher.
      const uint8_t v = static_cast<uint8_t>(20 * x + 2 * y);
      EXPECT_EQ(std::vector<uint8_t>(out->row(y) + 4 * x, out->row(y) + 4 * x + 4), (std::vector<uint8_t>{v, v, v, 255}))
          << x << ", " << y;
    }
}

TEST(WarpShaders, FunctionsRefuseTexturesTheyCannotRead) {
  RendererTestBed bed(false);
  auto wrong = bed.texture("wrong", PixelFormat::R8Unorm, 1024, 73);
  // The destination has the format and size of a proper cost map, so the refusal in that case must
  // come from the R8 inputs.
  auto cube = bed.texture("cost map", PixelFormat::RGBA16Unorm, 1024, 148);
  auto displacement = bed.texture("displacement", PixelFormat::RG32Float, 1024, 65);
  // Far shorter than Uniforms, which holds a pair and two sums for each of the kW columns.
  auto shortBuffer = bed.device->newBuffer(64);
  struct Case {
    const char* name;
    std::function<void(const platform::gpu::CommandBufferPtr&)> encode;
  };
  const Case cases[] = {
      {"derivative of R8", [&](auto cb) { kernelOf<ZVImageDerivativeKernel>(bed).encodeToCommandBuffer(cb, wrong, wrong); }},
      {"cost map of R8", [&](auto cb) { kernelOf<ZVCostMapKernel>(bed).encodeToCommandBuffer(cb, wrong, wrong, cube, nullptr); }},
      {"uniforms too short",
       [&](auto cb) { kernelOf<ZVCostMapKernel>(bed).encodeToCommandBuffer(cb, displacement, shortBuffer); }},
  };
  for (const Case& c : cases) {
    // A fresh command buffer for each case, so an error left by one can't pass for the refusal of
    // the next.
    auto cb = bed.commandBuffer();
    c.encode(cb);
    cb->commit();
    cb->waitUntilCompleted();
    EXPECT_TRUE(cb->error()) << c.name;
  }
}
