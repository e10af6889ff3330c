/*
 * Checks the conversion of two-plane Y and CbCr pictures to RGBA in three forms: a flat draw, a
 * compute kernel and an equirectangular picture drawn into a cube map. Flat and compute results
 * are compared with libswscale, and cube results with known region colours and with the shader
 * functions run on the CPU. A bed built with false runs the work, so its texels are read after
 * commit and wait. A bed built with true gives back the recorded passes, and there nothing is
 * committed.
 */
#include "OmniraKit/Renderer/Steps/ZVRendererStepColorConversion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "OmniraKit/Renderer/Kernels/ZVConvertPixelFormat.h"
#include "OmniraKit/Renderer/RendererTestBed.h"
#include "OmniraKit/Renderer/Shaders/CubeMapGeometry.h"
#include "OmniraKit/Renderer/Shaders/YCbCrToRGB.h"

namespace {

using platform::gpu::PixelFormat;
using platform::gpu::TexturePtr;

// A '420f' frame: luma of every texel distinct, chroma constant over 4 × 4 texel blocks (2 × 2
// chroma samples), strong enough to clip some channels.
struct Frame {
  uint32_t width, height;
  std::vector<uint8_t> luma, chroma;  // chroma interleaved Cb, Cr
  // Width and height must be even. A chroma row takes width bytes, that is width / 2 pairs, and
  // there are height / 2 rows, so a 16 × 12 frame holds 192 luma and 96 chroma bytes.
  Frame(uint32_t w, uint32_t h) : width(w), height(h), luma(w * h), chroma(w * h / 2) {
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) luma[y * w + x] = static_cast<uint8_t>((x * 37 + y * 11 + 5) & 0xFF);
    for (uint32_t y = 0; y < h / 2; ++y)
      for (uint32_t x = 0; x < w / 2; ++x) {
        // Halving the chroma coordinates again gives one value to each 2 × 2 group of samples. For
        // chroma sample (2, 0) the block is 3, so Cb = 16 + 159 = 175 and Cr = 240 - 87 = 153. The
        // modulo keeps Cb in 16 to 239 and Cr in 17 to 240.
        const uint32_t block = (y / 2) * 7 + (x / 2) * 3;
        chroma[y * w + 2 * x] = static_cast<uint8_t>(16 + (block * 53) % 224);
        chroma[y * w + 2 * x + 1] = static_cast<uint8_t>(240 - (block * 29) % 224);
      }
  }
  void upload(const TexturePtr& y, const TexturePtr& c) const {
    // Rows are copied one at a time through row(), so the texture's row stride need not equal the
    // frame's width.
    for (uint32_t r = 0; r < height; ++r) std::memcpy(y->row(r), &luma[r * width], width);
    for (uint32_t r = 0; r < height / 2; ++r) std::memcpy(c->row(r), &chroma[r * width], width);
  }
  // libswscale's full-range BT.601 conversion to RGBA.
  std::vector<uint8_t> reference() const {
    SwsContext* sws = sws_getContext(static_cast<int>(width), static_cast<int>(height), AV_PIX_FMT_NV12,
                                     static_cast<int>(width), static_cast<int>(height), AV_PIX_FMT_RGBA,
                                     SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
    // The two ones select full range for source and destination. Without them libswscale would
    // read the luma as 16 to 235 and stretch it. Brightness 0 and 1 << 16, which is 1.0 in 16.16
    // fixed point, leave brightness, contrast and saturation unchanged.
    sws_setColorspaceDetails(sws, coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
    std::vector<uint8_t> out(width * height * 4);
    // NV12 has two planes, so only the first two entries are set. Both strides are the width in
    // bytes, since a chroma row holds half as many samples of two bytes each.
    const uint8_t* src[4] = {luma.data(), chroma.data(), nullptr, nullptr};
    const int srcStride[4] = {static_cast<int>(width), static_cast<int>(width), 0, 0};
    uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {static_cast<int>(width * 4), 0, 0, 0};
    sws_scale(sws, src, srcStride, 0, static_cast<int>(height), dst, dstStride);
    sws_freeContext(sws);
    return out;
  }
};

// Texels away from the edges of the chroma blocks, where every chroma filter agrees.
bool interior(uint32_t x, uint32_t y) { return (x % 4 == 1 || x % 4 == 2) && (y % 4 == 1 || y % 4 == 2); }

// Compares the texels that interior() lets through with the frame's reference, one step of
// tolerance per channel for different rounding. The ASSERT macros return from this helper only, so
// a caller carries on after a failure here.
void expectWithinOneOfReference(const Frame& frame, const TexturePtr& rgba, bool bgra) {
  const std::vector<uint8_t> expected = frame.reference();
  int compared = 0;
  for (uint32_t y = 0; y < frame.height; ++y)
    for (uint32_t x = 0; x < frame.width; ++x) {
      // At x = 1 the chroma position is 0.75 and at x = 2 it is 1.25, both between the centres of
      // samples 0 and 1, which are equal. At x = 0 or 3 a linear filter would mix in the
      // neighbouring block and differ from the point-sampled reference.
      if (!interior(x, y)) continue;
      const uint8_t* got = rgba->row(y) + 4 * x;
      const uint8_t* want = &expected[(y * frame.width + x) * 4];
      for (int ch = 0; ch < 3; ++ch) {
        // The reference is in R, G, B order. In a BGRA texture red (ch 0) is at byte 2 and blue
        // (ch 2) at byte 0, while green stays at byte 1.
        const int g = got[bgra ? 2 - ch : ch];
        ASSERT_LE(std::abs(g - want[ch]), 1) << "texel " << x << "," << y << " channel " << ch;
      }
      ASSERT_EQ(got[3], 255);
      ++compared;
    }
  // Guards against a frame so small that no texel is interior and the loop passes without checking
  // anything. A 16 × 12 frame gives 8 × 6 = 48 compared texels.
  EXPECT_GT(compared, 0);
}

// Row y of the output is compared with row y of the reference, so a picture drawn upside down
// fails as surely as one with wrong colours.
TEST(ZVRendererStepColorConversion, FlatFormIsUprightAndMatchesFullRangeBT601) {
  RendererTestBed bed(false);
  const Frame frame(16, 12);
  auto y = bed.texture("Y", PixelFormat::R8Unorm, 16, 12), c = bed.texture("CbCr", PixelFormat::RG8Unorm, 8, 6);
  frame.upload(y, c);
  auto out = bed.texture("out", PixelFormat::RGBA8Unorm, 16, 12);
  auto cb = bed.commandBuffer();
  ZVRendererStepColorConversion::normalYCbCrToRGBOnCommandBuffer(
      cb, y, c, ZVRendererMetalState::renderPassDescriptorForDestinationTexture(out), *bed.stateManager);
  cb->commit();
  cb->waitUntilCompleted();
  ASSERT_FALSE(cb->error()) << platform::describeError(cb->error());
  expectWithinOneOfReference(frame, out, false);
}

TEST(ZVRendererStepColorConversion, ComputeFormMatchesFullRangeBT601IntoRGBAAndBGRA) {
  RendererTestBed bed(false);
  const Frame frame(16, 12);
  auto y = bed.texture("Y", PixelFormat::R8Unorm, 16, 12), c = bed.texture("CbCr", PixelFormat::RG8Unorm, 8, 6);
  frame.upload(y, c);
  // One upload serves both formats, as the kernel only reads the planes. Each format gets its own
  // output texture and command buffer, and only the byte order expected by the comparison changes.
  for (PixelFormat format : {PixelFormat::RGBA8Unorm, PixelFormat::BGRA8Unorm}) {
    auto out = bed.texture("out", format, 16, 12);
    auto cb = bed.commandBuffer();
    bed.stateManager->kernels()->convertPixelFormatKernel()->encodeToCommandBuffer(cb, y, c, out, nullptr);
    cb->commit();
    cb->waitUntilCompleted();
    ASSERT_FALSE(cb->error());
    expectWithinOneOfReference(frame, out, format == PixelFormat::BGRA8Unorm);
  }
}

// Both draws go into one command buffer, so the recorded passes come back in call order: the cube
// first, then the flat texture.
TEST(ZVRendererStepColorConversion, EachFormDrawsWithItsPipelineAndQuad) {
  RendererTestBed bed(true);
  auto y = bed.texture("Y", PixelFormat::R8Unorm, 8, 8), c = bed.texture("CbCr", PixelFormat::RG8Unorm, 4, 4);
  auto cube = bed.cube("cube", PixelFormat::RGBA8Unorm, 8);
  auto flat = bed.texture("flat", PixelFormat::RGBA8Unorm, 8, 8);
  auto cb = bed.commandBuffer();
  ZVRendererStepColorConversion::erpYCbCrToRGBOnCommandBuffer(
      cb, y, c, ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(cube), *bed.stateManager);
  ZVRendererStepColorConversion::normalYCbCrToRGBOnCommandBuffer(
      cb, y, c, ZVRendererMetalState::renderPassDescriptorForDestinationTexture(flat), *bed.stateManager);
  const auto passes = bed.passes();
  // A fatal check, because the lines below index both entries.
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_EQ(passes[0].label, "ZVConvertPixelFormatYUVEncoder");
  EXPECT_EQ(passes[0].pipeline, "vertexTransformCubeFace/fragmentShaderErp_yuv_to_rgba_cube");
  EXPECT_EQ(passes[0].vertexBuffers.at(0), "vertexBufferStandard");
  // One attachment per cube face: a single pass with one four-vertex strip covers all six.
  EXPECT_EQ(passes[0].attachments.size(), 6u);
  EXPECT_EQ(passes[1].pipeline, "vertexPassthrough/fragmentShader_yuv_to_rgba_normal");
  EXPECT_EQ(passes[1].vertexBuffers.at(0), "vertexBufferFlip");
  for (const auto& pass : passes) {
    EXPECT_EQ(pass.textures, (std::map<size_t, std::string>{{0, "Y"}, {1, "CbCr"}}));
    EXPECT_EQ(pass.work, std::vector<std::string>{"draw triangleStrip 0 4"});
  }
  // Committing is left to the caller, who can therefore encode further steps into the same buffer.
  EXPECT_EQ(cb->status(), platform::gpu::CommandBufferStatus::NotEnqueued) << "the step does not commit";
}

// An equirectangular picture whose luma tells the quarter of longitude (centred on 0°, 90°, 180°,
// 270°) in the middle band and the pole in the top and bottom bands; grey chroma.
TEST(ZVRendererStepColorConversion, EquirectangularFormFillsEachFaceFromItsRegion) {
  RendererTestBed bed(false);
  const uint32_t w = 64, h = 32;
  auto y = bed.texture("Y", PixelFormat::R8Unorm, w, h), c = bed.texture("CbCr", PixelFormat::RG8Unorm, w / 2, h / 2);
  // Indexed by quarter of the picture's width, starting at the left edge, which is longitude
  // −180°.
  const uint8_t quarterLuma[4] = {30, 80, 130, 180};  // longitude 180°/−180°, −90°, 0°, 90°
  for (uint32_t r = 0; r < h; ++r)
    for (uint32_t x = 0; x < w; ++x) {
      const float u = (x + 0.5f) / w;
      // Adding 0.5 centres the quarters on their longitudes, and % 4 joins the two ends of the
      // picture. Column 7 gives 0.97, quarter 0; column 8 gives 1.03, quarter 1; column 56 gives
      // 4.03, which wraps to quarter 0. The pole bands are rows 0 to 7 and 24 to 31.
      const uint8_t band = r < h / 4 ? 230 : r >= 3 * h / 4 ? 10 : quarterLuma[static_cast<int>(u * 4 + 0.5f) % 4];
      y->row(r)[x] = band;
    }
  // With both chroma samples at 128 the colour differences vanish, so red and green must equal the
  // luma exactly. The w bytes are w / 2 pairs.
  for (uint32_t r = 0; r < h / 2; ++r) std::memset(c->row(r), 128, w);
  // An odd size puts texel 4 exactly on the face's axis.
  const uint32_t n = 9;
  auto cube = bed.cube("cube", PixelFormat::RGBA8Unorm, n);
  auto cb = bed.commandBuffer();
  ZVRendererStepColorConversion::erpYCbCrToRGBOnCommandBuffer(
      cb, y, c, ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(cube), *bed.stateManager);
  cb->commit();
  cb->waitUntilCompleted();
  ASSERT_FALSE(cb->error()) << platform::describeError(cb->error());
  // Faces +X, −X, +Y, −Y, +Z, −Z.
  const uint8_t expected[6] = {180, 80, 230, 10, 130, 30};
  // Only the 3 × 3 texels around each centre are checked. The corners of the ±Y faces lie below
  // 45° latitude, where the pole bands end, and so show the middle band.
  for (uint32_t face = 0; face < 6; ++face)
    for (uint32_t dy = n / 2 - 1; dy <= n / 2 + 1; ++dy)
      for (uint32_t dx = n / 2 - 1; dx <= n / 2 + 1; ++dx) {
        const uint8_t* texel = cube->row(dy, face) + 4 * dx;
        EXPECT_EQ(texel[0], expected[face]) << "face " << face << " texel " << dx << "," << dy;
        EXPECT_EQ(texel[1], expected[face]);
        EXPECT_EQ(texel[3], 255);
      }
}

// Every face texel at several picture and face sizes, each size drawn twice (its first frame and
// a later one), against the texel under the texel's own direction; sizes alternate, so a frame
// never reads another size's texels.
TEST(ZVRendererStepColorConversion, EquirectangularFormReadsTheTexelUnderEachDirectionAtEverySize) {
  RendererTestBed bed(false);
  struct Size {
    uint32_t width, height, face;
  };
  // The 64 × 32 picture also comes with a face of 16 texels, so the same picture size has to work
  // with two face sizes.
  const Size sizes[] = {{64, 32, 9}, {30, 14, 8}, {64, 32, 9}, {7, 5, 3}, {30, 14, 8}, {64, 32, 16}, {7, 5, 3}};
  for (const Size& size : sizes) {
      // Rounding up covers odd pictures: 7 × 5 luma texels need 4 × 3 chroma samples.
      const uint32_t cw = (size.width + 1) / 2, ch = (size.height + 1) / 2;
      auto y = bed.texture("Y", PixelFormat::R8Unorm, size.width, size.height);
      auto c = bed.texture("CbCr", PixelFormat::RG8Unorm, cw, ch);
      // The cast keeps the low eight bits, so the values wrap: column 7 of row 0 is 259 + 3 = 262,
      // stored as 6. Neighbouring texels differ widely, which makes a read that is off by one
      // visible.
      for (uint32_t r = 0; r < size.height; ++r)
        for (uint32_t x = 0; x < size.width; ++x) y->row(r)[x] = static_cast<uint8_t>(x * 37 + r * 101 + 3);
      for (uint32_t r = 0; r < ch; ++r)
        for (uint32_t x = 0; x < cw; ++x) {
          c->row(r)[2 * x] = static_cast<uint8_t>(x * 53 + r * 17 + 60);
          c->row(r)[2 * x + 1] = static_cast<uint8_t>(x * 29 + r * 71 + 90);
        }
      auto cube = bed.cube("cube", PixelFormat::RGBA8Unorm, size.face);
      auto cb = bed.commandBuffer();
      ZVRendererStepColorConversion::erpYCbCrToRGBOnCommandBuffer(
          cb, y, c, ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(cube), *bed.stateManager);
      cb->commit();
      cb->waitUntilCompleted();
      ASSERT_FALSE(cb->error()) << platform::describeError(cb->error());
      const uint32_t n = size.face;
      for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t ty = 0; ty < n; ++ty)
          for (uint32_t tx = 0; tx < n; ++tx) {
            // Follows the same path as the draw, on the CPU: face texel to direction, direction to
            // picture position, then the nearest texel.
            const auto uv = zv_shaders::equirectangularFromDirection(zv_shaders::cubeFaceDirection(
                face, zv_shaders::faceCoordinate(tx, n), zv_shaders::faceCoordinate(ty, n)));
            // Each plane is indexed by its own size, not by halving the luma index, since an odd
            // picture's chroma plane is not exactly half as wide. The factor 2 steps over Cb, Cr
            // pairs.
            const uint8_t* chroma =
                c->row(zv_shaders::texelIndex(uv.y, ch)) + 2 * zv_shaders::texelIndex(uv.x, cw);
            uint8_t expected[4];
            zv_shaders::ycbcrToRGBA(
                y->row(zv_shaders::texelIndex(uv.y, size.height))[zv_shaders::texelIndex(uv.x, size.width)], chroma[0],
                chroma[1], false, expected);
            // The match is exact in all four bytes, with no tolerance, so a change to the shader's
            // arithmetic has to be made in the shared functions as well.
            ASSERT_EQ(std::memcmp(cube->row(ty, face) + 4 * tx, expected, 4), 0)
                << size.width << "x" << size.height << " into " << n << ", face " << face << " texel " << tx << ","
                << ty;
          }
    }
}

}  // namespace
