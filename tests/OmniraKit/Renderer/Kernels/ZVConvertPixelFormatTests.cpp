/*
 * Checks the pixel format conversions, first by what they encode and then by what they compute.
 * Beds built with `true` record passes, whose bindings, fences and draws are compared with the
 * expected ones. Beds built with `false` execute the work, so those tests commit the command
 * buffer, wait, and only then look at its error or at the bytes of the output. Most tests take the
 * kernel from the state manager; the one on lazy building makes its own.
 */
#include "OmniraKit/Renderer/Kernels/ZVConvertPixelFormat.h"

#include <gtest/gtest.h>

#include <cstring>

#include "OmniraKit/Renderer/RendererTestBed.h"

namespace {

using platform::gpu::PixelFormat;

TEST(ZVConvertPixelFormat, ComputePassesBindInArgumentOrderBetweenTheirFences) {
  RendererTestBed bed(true);
  auto kernel = bed.stateManager->kernels()->convertPixelFormatKernel();
  auto y = bed.texture("Y", PixelFormat::R8Unorm, 64, 32), c = bed.texture("CbCr", PixelFormat::RG8Unorm, 32, 16);
  auto rgba = bed.texture("rgba", PixelFormat::RGBA8Unorm, 64, 32);
  auto f1 = bed.device->newFence(), f2 = bed.device->newFence();
  f1->setLabel("f1");
  f2->setLabel("f2");
  // The fences go in as a pointer to this list, and a null pointer means that the pass neither
  // waits nor signals, as in the second call below.
  const ZVConvertPixelFormat::Fences fences{f1, f2};
  kernel->encodeToCommandBuffer(bed.commandBuffer(), y, c, rgba, &fences);
  kernel->encodeToCommandBufferUnormToFloat(bed.commandBuffer(), rgba, rgba, nullptr);
  const auto passes = bed.passes();
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_EQ(passes[0].label, "ZVConvertPixelFormatEncoder");
  EXPECT_EQ(passes[0].pipeline, "yuv_to_rgba");
  EXPECT_EQ(passes[0].textures, (std::map<size_t, std::string>{{0, "Y"}, {1, "CbCr"}, {2, "rgba"}}));
  // Two waits, the dispatch, then two updates. The exact count matters, because an extra wait
  // after the dispatch would otherwise go unnoticed.
  ASSERT_EQ(passes[0].work.size(), 5u);
  EXPECT_EQ(passes[0].work[0], "waitForFence f1");
  EXPECT_EQ(passes[0].work[1], "waitForFence f2");
  // `rfind` with position 0 tests whether the text starts with "dispatch", so this test does not
  // depend on the group sizes.
  EXPECT_EQ(passes[0].work[2].rfind("dispatch", 0), 0u);
  EXPECT_EQ(passes[0].work[3], "updateFence f1");
  EXPECT_EQ(passes[0].work[4], "updateFence f2");
  EXPECT_EQ(passes[1].label, "") << "the unorm-to-float pass carries no label";
  EXPECT_EQ(passes[1].pipeline, "bgra8unorm_to_rgba16");
}

TEST(ZVConvertPixelFormat, AnEmptyDestinationBuildsAndEncodesNothing) {
  RendererTestBed bed(true);
  // Constructed here so that no earlier user can have built its pipeline; otherwise the check for
  // an empty one would mean nothing.
  ZVConvertPixelFormat kernel(bed.device, bed.metalState->defaultLibrary(), true);
  kernel.encodeToCommandBuffer(bed.commandBuffer(), nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(bed.passes().empty());
  EXPECT_FALSE(kernel.yuvToRGBPipeline());
  auto y = bed.texture("Y", PixelFormat::R8Unorm, 8, 8), c = bed.texture("CbCr", PixelFormat::RG8Unorm, 4, 4);
  auto rgba = bed.texture("rgba", PixelFormat::RGBA8Unorm, 8, 8);
  kernel.encodeToCommandBuffer(bed.commandBuffer(), y, c, rgba, nullptr);
  const auto built = kernel.yuvToRGBPipeline();
  ASSERT_TRUE(built);
  kernel.encodeToCommandBuffer(bed.commandBuffer(), y, c, rgba, nullptr);
  EXPECT_EQ(kernel.yuvToRGBPipeline(), built) << "built once";
}

TEST(ZVConvertPixelFormat, OverlapRenderPassesBindTheScalesAndTheFrontFlagAsOneByte) {
  RendererTestBed bed(true);
  auto kernel = bed.stateManager->kernels()->convertPixelFormatKernel();
  auto cube = bed.cube("cube", PixelFormat::RGBA8Unorm, 8);
  auto pass = ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(cube);
  auto scales = bed.device->newBuffer(12);
  scales->setLabel("scales");
  auto t = [&](const char* name) { return bed.texture(name, PixelFormat::R8Unorm, 8, 8); };
  kernel->overlapEACEncodeToCommandBuffer(bed.commandBuffer(), pass, nullptr, bed.metalState->vertexBufferFlip(),
                                          t("yTop"), t("cTop"), t("yBottom"), t("cBottom"), scales, true);
  kernel->overlapEACEncodeToCommandBuffer(bed.commandBuffer(), pass, nullptr, bed.metalState->vertexBufferFlip(),
                                          t("top"), t("bottom"), scales, false);
  const auto passes = bed.passes();
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_EQ(passes[0].label, "ZVYCbCrOverlapDualTrackEACEncoderCube");
  EXPECT_EQ(passes[0].textures,
            (std::map<size_t, std::string>{{0, "yTop"}, {1, "cTop"}, {2, "yBottom"}, {3, "cBottom"}}));
  EXPECT_EQ(passes[0].buffers.at(0), "scales");
  // Byte index 1 follows the scales at buffer index 0, so the two share one numbering. The vertex
  // buffer has index 0 too, but vertex and fragment arguments are numbered separately.
  EXPECT_EQ(passes[0].bytes.at(1), std::vector<uint8_t>{1});
  EXPECT_EQ(passes[0].vertexBuffers.at(0), "vertexBufferFlip");
  // One attachment for each cube face, yet a single four-vertex draw is expected for the whole
  // pass.
  EXPECT_EQ(passes[0].attachments.size(), 6u);
  EXPECT_EQ(passes[0].work, std::vector<std::string>{"draw triangleStrip 0 4"});
  EXPECT_EQ(passes[1].label, "ZVRgbOverlapDualTrackEACEncoderCube");
  EXPECT_EQ(passes[1].textures, (std::map<size_t, std::string>{{0, "top"}, {1, "bottom"}}));
  EXPECT_EQ(passes[1].bytes.at(1), std::vector<uint8_t>{0});
}

// On the CPU device: 16-bit RGBA is the 8-bit picture times 257 and comes back exactly.
TEST(ZVConvertPixelFormat, BGRAToSixteenBitAndBackIsExact) {
  RendererTestBed bed(false);
  auto kernel = bed.stateManager->kernels()->convertPixelFormatKernel();
  auto bgra = bed.texture("bgra", PixelFormat::BGRA8Unorm, 5, 3), wide = bed.texture("wide", PixelFormat::RGBA16Unorm, 5, 3);
  auto back = bed.texture("back", PixelFormat::BGRA8Unorm, 5, 3);
  // Neighbouring bytes differ by 7, so swapped channels cannot go unseen. The last row passes 255
  // (2·80 + 19·7 = 293) and the cast wraps it to 37, which does no harm to a test pattern.
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t i = 0; i < 20; ++i) bgra->row(y)[i] = static_cast<uint8_t>(y * 80 + i * 7);
  auto cb = bed.commandBuffer();
  // The second conversion reads what the first one writes, so they have to be encoded in this
  // order in the same buffer.
  kernel->encodeToCommandBufferUnormToFloat(cb, bgra, wide, nullptr);
  kernel->encodeToCommandBufferFloatToUnorm(cb, wide, back, nullptr);
  cb->commit();
  cb->waitUntilCompleted();
  ASSERT_FALSE(cb->error());
  const auto* w = reinterpret_cast<const uint16_t*>(wide->row(1));
  // Row 1 starts with the bytes 80, 87, 94: red is 94·257 = 24158 and blue 80·257 = 20560. The
  // factor is 65535 / 255, which is why no rounding is lost on the way back.
  EXPECT_EQ(w[0], bgra->row(1)[2] * 257) << "red comes from the third byte of BGRA";
  EXPECT_EQ(w[2], bgra->row(1)[0] * 257);
  for (uint32_t y = 0; y < 3; ++y) EXPECT_EQ(std::memcmp(back->row(y), bgra->row(y), 20), 0) << y;
}

TEST(ZVConvertPixelFormat, AWrongPlaneFormatFailsTheCommandBuffer) {
  RendererTestBed bed(false);
  auto kernel = bed.stateManager->kernels()->convertPixelFormatKernel();
  // The luma plane is given four channels where the tests above use a one-channel R8Unorm; the
  // chroma plane is as usual, so the error must come from the first.
  auto y = bed.texture("Y", PixelFormat::RGBA8Unorm, 8, 8), c = bed.texture("CbCr", PixelFormat::RG8Unorm, 4, 4);
  auto rgba = bed.texture("rgba", PixelFormat::RGBA8Unorm, 8, 8);
  auto cb = bed.commandBuffer();
  kernel->encodeToCommandBuffer(cb, y, c, rgba, nullptr);
  cb->commit();
  cb->waitUntilCompleted();
  EXPECT_TRUE(cb->error());
}

// Two tracks stack into one picture, top above bottom, whatever the destination's size.
TEST(ZVConvertPixelFormat, DualTrackTracksStackTopAboveBottom) {
  RendererTestBed bed(false);
  auto kernel = bed.stateManager->kernels()->convertPixelFormatKernel();
  auto top = bed.texture("top", PixelFormat::RGBA8Unorm, 6, 2), bottom = bed.texture("bottom", PixelFormat::BGRA8Unorm, 6, 2);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 6; ++x) {
      const uint8_t t[4] = {200, 10, 20, 255}, b[4] = {30, 40, 50, 255};  // BGRA: red 50
      std::memcpy(top->row(y) + 4 * x, t, 4);
      std::memcpy(bottom->row(y) + 4 * x, b, 4);
    }
  // Twice as wide and twice as high as the two tracks stacked (6 × 4), so the tracks must be
  // scaled to fit: the top one fills rows 0 to 3 and the bottom one rows 4 to 7.
  auto out = bed.texture("out", PixelFormat::RGBA8Unorm, 12, 8);
  auto cb = bed.commandBuffer();
  kernel->encodeToCommandBufferTextureRGBTop(cb, top, bottom, out, nullptr);
  cb->commit();
  cb->waitUntilCompleted();
  ASSERT_FALSE(cb->error());
  // Rows 3 and 4 meet at the seam, and their pure values show that the tracks do not blend into
  // each other. A plain byte copy of the BGRA track would give 30 for red instead of 50.
  EXPECT_EQ(out->row(3)[4 * 11], 200);
  EXPECT_EQ(out->row(4)[0], 50) << "the bottom track, swizzled to RGBA";
  EXPECT_EQ(out->row(7)[2], 30);
}

}  // namespace
