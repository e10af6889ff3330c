// The EAC cell layout and the EAC shader functions on the CPU device: cells and directions are
// inverses and the bottom row runs on without a break; two tracks fill each cube face from its
// cell; with overlap each side's pass reads only its own lens's columns; the overlapped tracks
// combine into the plain 3 × 2 picture; an equirectangular picture goes into EAC and back; a cube
// exported as EAC by the final render comes back through the two-track start.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "OmniraKit/Renderer/Kernels/ZVConvertPixelFormat.h"
#include "OmniraKit/Renderer/Kernels/ZVEquirectangularToEACKernel.h"
#include "OmniraKit/Renderer/RendererTestBed.h"
#include "OmniraKit/Renderer/SphereFixtures.h"
#include "OmniraKit/Renderer/Shaders/CubeMapGeometry.h"
#include "OmniraKit/Renderer/Steps/ZVRendererStepEACDualTrack.h"
#include "OmniraKit/Renderer/Steps/ZVRendererStepRender.h"
#include "platform/gpu/ComputeCommandEncoder.h"

namespace {

using platform::gpu::PixelFormat;
using platform::gpu::TexturePtr;
using zv_shaders::EACOverlapScales;

constexpr uint32_t kFace = 16;

float distance(platform::simd_float3 p, platform::simd_float3 q) {
  const auto n = [](platform::simd_float3 v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return platform::simd_float3{v.x / l, v.y / l, v.z / l};
  };
  const auto a = n(p), b = n(q);
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

TEST(EACGeometry, CellsAndDirectionsAreInversesAndTheRowsRunOnAcrossCells) {
  for (uint32_t cell = 0; cell < 6; ++cell)
    for (float a = -0.95f; a < 1; a += 0.1f)
      for (float b = -0.95f; b < 1; b += 0.1f) {
        uint32_t back;
        float ba, bb;
        zv_shaders::eacCellOf(zv_shaders::eacCellDirection(cell, a, b), back, ba, bb);
        ASSERT_EQ(back, cell);
        ASSERT_NEAR(ba, a, 1e-4f);
        ASSERT_NEAR(bb, b, 1e-4f);
      }
  for (uint32_t left : {0u, 1u, 3u, 4u})
    for (float b = -0.9f; b < 1; b += 0.3f)
      EXPECT_LT(distance(zv_shaders::eacCellDirection(left, 1, b), zv_shaders::eacCellDirection(left + 1, -1, b)), 1e-5f)
          << "cells " << left << " and " << left + 1;
  // The seam z = 0 runs down the middle of every side cell; the front lens fills the top middle.
  for (uint32_t cell : {0u, 2u, 3u, 5u}) EXPECT_NEAR(zv_shaders::eacCellDirection(cell, 0, 0.3f).z, 0, 1e-6f);
  EXPECT_GT(zv_shaders::eacCellDirection(1, 0, 0).z, 0);
  EXPECT_LT(zv_shaders::eacCellDirection(4, 0, 0).z, 0);
}

// Cell colour: red 30·(cell + 1), green the cell, opaque.
void fillCells(const TexturePtr& top, const TexturePtr& bottom) {
  for (int t = 0; t < 2; ++t) {
    const TexturePtr& track = t ? bottom : top;
    for (uint32_t y = 0; y < track->height(); ++y)
      for (uint32_t x = 0; x < track->width(); ++x) {
        const uint32_t cell = 3 * t + x * 3 / track->width();
        uint8_t* p = track->row(y) + 4 * x;
        p[0] = uint8_t(30 * (cell + 1)), p[1] = uint8_t(cell), p[2] = 0, p[3] = 255;
      }
  }
}

void run(const platform::gpu::CommandBufferPtr& cb) {
  cb->commit();
  cb->waitUntilCompleted();
  ASSERT_FALSE(cb->error()) << platform::describeError(cb->error());
}

TEST(EACShaders, TwoTracksFillEachCubeFaceFromItsCell) {
  RendererTestBed bed(false);
  auto top = bed.texture("top", PixelFormat::RGBA8Unorm, 3 * kFace, kFace);
  auto bottom = bed.texture("bottom", PixelFormat::RGBA8Unorm, 3 * kFace, kFace);
  fillCells(top, bottom);
  auto cube = bed.cube("cube", PixelFormat::RGBA8Unorm, kFace);
  ZVRendererStepEACDualTrack step(bed.stateManager);
  auto cb = bed.commandBuffer();
  platform::ErrorPtr error;
  step.startWithTextureRGBTop(top, bottom, ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(cube), cb,
                              &error);
  ASSERT_FALSE(error);
  run(cb);
  // Cube face → cell: +X 2, −X 0, +Y 5, −Y 3, +Z 1, −Z 4.
  const uint32_t cellOfFace[6] = {2, 0, 5, 3, 1, 4};
  for (uint32_t face = 0; face < 6; ++face)
    for (uint32_t y = 1; y < kFace - 1; ++y)
      for (uint32_t x = 1; x < kFace - 1; ++x)
        ASSERT_EQ(cube->row(y, face)[4 * x + 1], cellOfFace[face]) << "face " << face << " texel " << x << "," << y;
}

TEST(EACShaders, TwoYCbCrTracksFillEachCubeFaceFromItsCell) {
  RendererTestBed bed(false);
  // Luma 30·(cell + 1) with neutral chroma: grey of that value.
  platform::gpu::TexturePtr planes[4];
  for (int t = 0; t < 2; ++t) {
    planes[2 * t] = bed.texture("Y", PixelFormat::R8Unorm, 3 * kFace, kFace);
    planes[2 * t + 1] = bed.texture("CbCr", PixelFormat::RG8Unorm, 3 * kFace / 2, kFace / 2);
    for (uint32_t y = 0; y < kFace; ++y)
      for (uint32_t x = 0; x < 3 * kFace; ++x) planes[2 * t]->row(y)[x] = uint8_t(30 * (3 * t + x / kFace + 1));
    for (uint32_t y = 0; y < kFace / 2; ++y) std::memset(planes[2 * t + 1]->row(y), 128, 3 * kFace);
  }
  auto cube = bed.cube("cube", PixelFormat::RGBA8Unorm, kFace);
  ZVRendererStepEACDualTrack step(bed.stateManager);
  auto cb = bed.commandBuffer();
  platform::ErrorPtr error;
  step.startWithTextureYTop(planes[0], planes[1], planes[2], planes[3],
                            ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(cube), cb, &error);
  ASSERT_FALSE(error);
  run(cb);
  const uint32_t cellOfFace[6] = {2, 0, 5, 3, 1, 4};
  for (uint32_t face = 0; face < 6; ++face) {
    const uint8_t* p = cube->row(kFace / 2, face) + 4 * (kFace / 2);
    EXPECT_EQ(p[0], 30 * (cellOfFace[face] + 1)) << "face " << face;
    EXPECT_EQ(p[2], p[0]);
  }
}

// Overlap scales of the layout (m0, m1, m2) on a track W wide, as the video provider makes them.
EACOverlapScales scalesFor(double m0, double m1, double m2, double w) {
  return {float(((w - 2 * m2) / m1) * (m2 / w)), float((m0 / m1) * m2 / w), float((w - 2 * m2) / w)};
}

// Every column of an overlapped track tagged with the lens whose picture it holds: blue 200 the
// front lens, blue 100 the back lens.
void tagLenses(const TexturePtr& track, bool isTop, const EACOverlapScales& s) {
  for (uint32_t x = 0; x < track->width(); ++x) {
    const float u = (x + 0.5f) / track->width();
    bool front;
    if (u >= s.side() && u < 1 - s.side()) {
      front = isTop;
    } else {
      const uint32_t cell = (isTop ? 0 : 3) + (u < s.side() ? 0 : 2);
      const float local = u < s.side() ? u : u - (1 - s.side());
      const bool leftLens = local < s.face / 2 + s.band;
      front = leftLens == zv_shaders::eacFrontOnLeft(cell);
    }
    for (uint32_t y = 0; y < track->height(); ++y) {
      uint8_t* p = track->row(y) + 4 * x;
      p[0] = uint8_t(x), p[1] = 0, p[2] = front ? 200 : 100, p[3] = 255;
    }
  }
}

struct OverlapFrame {
  explicit OverlapFrame(const RendererTestBed& bed)
      : scales(scalesFor(16, 768, 768, 2272)),
        top(bed.texture("top", PixelFormat::RGBA8Unorm, 284, 92)),
        bottom(bed.texture("bottom", PixelFormat::RGBA8Unorm, 284, 92)) {
    tagLenses(top, true, scales);
    tagLenses(bottom, false, scales);
    const float values[3] = {scales.face, scales.band, scales.middle};
    buffer = bed.device->newBuffer(values, sizeof values, 0);
  }
  EACOverlapScales scales;
  TexturePtr top, bottom;
  platform::gpu::BufferPtr buffer;
};

TEST(EACShaders, EachSideOfAnOverlappedFrameReadsOnlyItsOwnLens) {
  RendererTestBed bed(false);
  const OverlapFrame frame(bed);
  ASSERT_TRUE(frame.scales.usable());
  for (const bool front : {true, false}) {
    auto cube = bed.cube("cube", PixelFormat::RGBA8Unorm, kFace);
    auto cb = bed.commandBuffer();
    bed.stateManager->kernels()->convertPixelFormatKernel()->overlapEACEncodeToCommandBuffer(
        cb, ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(cube),
        bed.stateManager->eacOverlapRgbToCubePipelineState(), bed.metalState->vertexBufferFlip(), frame.top, frame.bottom,
        frame.buffer, front);
    run(cb);
    for (uint32_t face = 0; face < 6; ++face) {
      // The other lens's middle cell is that lens's alone.
      if (face == (front ? 5u : 4u)) continue;
      for (uint32_t y = 0; y < kFace; ++y)
        for (uint32_t x = 0; x < kFace; ++x)
          ASSERT_EQ(cube->row(y, face)[4 * x + 2], front ? 200 : 100) << "face " << face << " texel " << x << "," << y;
    }
  }
}

TEST(EACShaders, OverlappedTracksCombineIntoThePlainPictureEachHalfFromItsLens) {
  RendererTestBed bed(false);
  const OverlapFrame frame(bed);
  auto picture = bed.texture("eac", PixelFormat::RGBA8Unorm, 3 * kFace, 2 * kFace);
  bed.stateManager->kernels()->convertPixelFormatKernel()->generateRGBDualTrackEACOverlapPipeline();
  const auto pipeline = bed.stateManager->kernels()->convertPixelFormatKernel()->RGBDualTrackEACOverlapPipeline();
  ASSERT_TRUE(pipeline);
  auto cb = bed.commandBuffer();
  auto encoder = cb->computeCommandEncoder();
  encoder->setComputePipelineState(pipeline);
  encoder->setTexture(frame.top, 0);
  encoder->setTexture(frame.bottom, 1);
  encoder->setTexture(picture, 2);
  encoder->setBuffer(frame.buffer, 0, 0);
  encoder->dispatchThreads({picture->width(), picture->height(), 1}, {8, 8, 1});
  encoder->endEncoding();
  run(cb);
  for (uint32_t y = 0; y < 2 * kFace; ++y)
    for (uint32_t x = 0; x < 3 * kFace; ++x) {
      const uint32_t cell = 3 * (y / kFace) + x / kFace;
      const bool leftHalf = x % kFace < kFace / 2;
      const bool front = cell % 3 == 1 ? cell == 1 : leftHalf == zv_shaders::eacFrontOnLeft(cell);
      ASSERT_EQ(picture->row(y)[4 * x + 2], front ? 200 : 100) << x << "," << y;
    }
}

TEST(EACShaders, UnsoundOverlapScalesFailTheWork) {
  RendererTestBed bed(false);
  OverlapFrame frame(bed);
  const float wrong[3] = {0.5f, 0.2f, 0.5f};
  frame.buffer = bed.device->newBuffer(wrong, sizeof wrong, 0);
  auto cube = bed.cube("cube", PixelFormat::RGBA8Unorm, kFace);
  auto cb = bed.commandBuffer();
  bed.stateManager->kernels()->convertPixelFormatKernel()->overlapEACEncodeToCommandBuffer(
      cb, ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(cube),
      bed.stateManager->eacOverlapRgbToCubePipelineState(), bed.metalState->vertexBufferFlip(), frame.top, frame.bottom,
      frame.buffer, true);
  cb->commit();
  cb->waitUntilCompleted();
  EXPECT_TRUE(cb->error());
}

// The 3 × 2 picture split into its two tracks (in its own channel order) and drawn into an RGBA
// cube by the two-track start.
TexturePtr cubeFromTwoTracks(const RendererTestBed& bed, const TexturePtr& eac) {
  auto top = bed.texture("top", eac->pixelFormat(), 3 * kFace, kFace);
  auto bottom = bed.texture("bottom", eac->pixelFormat(), 3 * kFace, kFace);
  for (uint32_t y = 0; y < kFace; ++y) {
    std::memcpy(top->row(y), eac->row(y), 4 * 3 * kFace);
    std::memcpy(bottom->row(y), eac->row(y + kFace), 4 * 3 * kFace);
  }
  auto cube = bed.cube("cube", PixelFormat::RGBA8Unorm, kFace);
  ZVRendererStepEACDualTrack step(bed.stateManager);
  auto cb = bed.commandBuffer();
  platform::ErrorPtr error;
  step.startWithTextureRGBTop(top, bottom, ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(cube), cb,
                              &error);
  EXPECT_FALSE(error) << platform::describeError(error);
  run(cb);
  return cube;
}

TEST(EACShaders, AnEquirectangularPictureGoesIntoEACAndBackIntoTheCube) {
  RendererTestBed bed(false);
  // Red tells the quarter of longitude (0 at 0°, 1 at 90°, 2 at ±180°, 3 at −90°) in the middle
  // band; the top and bottom bands are the poles.
  const uint32_t w = 128, h = 64;
  auto erp = bed.texture("erp", PixelFormat::BGRA8Unorm, w, h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const int quarter = longitudeQuarter(x, w);
      const int value = y < h / 4 ? 240 : y >= 3 * h / 4 ? 250 : 50 * quarter + 20;
      uint8_t* p = erp->row(y) + 4 * x;
      p[0] = 3, p[1] = 0, p[2] = uint8_t(value), p[3] = 255;
    }
  auto eac = bed.texture("eac", PixelFormat::RGBA8Unorm, 3 * kFace, 2 * kFace);
  ZVEquirectangularToEACKernel kernel(bed.device, bed.stateManager->kernels()->library(), true);
  auto cb = bed.commandBuffer();
  kernel.encodeToCommandBuffer(cb, erp, eac, nullptr);
  run(cb);
  // Cell centres: −X −90°, +Z 0°, +X 90°, −Y the bottom pole, −Z 180°, +Y the top pole.
  const int expected[6] = {170, 20, 70, 250, 120, 240};
  for (uint32_t cell = 0; cell < 6; ++cell) {
    const uint8_t* p = eac->row((cell / 3) * kFace + kFace / 2) + 4 * ((cell % 3) * kFace + kFace / 2);
    EXPECT_EQ(p[0], expected[cell]) << "cell " << cell;
    EXPECT_EQ(p[2], 3) << "blue, read in the picture's own channel order";
  }
  // Split into the two tracks and draw the cube: each face centre as the picture has it.
  const TexturePtr cube = cubeFromTwoTracks(bed, eac);
  const int faceExpected[6] = {70, 170, 240, 250, 20, 120};
  for (uint32_t face = 0; face < 6; ++face)
    EXPECT_EQ(cube->row(kFace / 2, face)[4 * (kFace / 2)], faceExpected[face]) << "face " << face;
}

// Face texel colour: red tells the face, green runs with the column and blue with the row, so a
// face turned or mirrored on the way shows in green and blue.
constexpr int kStep = 6;
uint8_t faceRed(uint32_t face) { return uint8_t(40 * face + 20); }

TEST(EACShaders, ACubeExportedAsEACComesBackThroughTheTwoTrackStart) {
  RendererTestBed bed(false);
  const ZVRendererSettings settings({3 * kFace, 2 * kFace}, {3 * kFace, 2 * kFace}, ZVRendererOutputProjectionEAC, false,
                                    0, {});
  bed.stateManager->updateRendererSettings(&settings);
  auto cube = bed.cube("cube", PixelFormat::RGBA8Unorm, kFace);
  for (uint32_t face = 0; face < 6; ++face)
    for (uint32_t y = 0; y < kFace; ++y)
      for (uint32_t x = 0; x < kFace; ++x) {
        uint8_t* p = cube->row(y, face) + 4 * x;
        p[0] = faceRed(face), p[1] = uint8_t(60 + kStep * x), p[2] = uint8_t(60 + kStep * y), p[3] = 255;
      }
  // The export draws into the BGRA picture of the output states.
  auto eac = bed.texture("eac", PixelFormat::BGRA8Unorm, 3 * kFace, 2 * kFace);
  auto step = std::make_shared<ZVRendererStepRender>(bed.stateManager);
  step->updatePunchState(nullptr);
  auto cb = bed.commandBuffer();
  ASSERT_FALSE(step->renderTextureToDestinationTexture(cube, cb, eac));
  run(cb);
  // Cell centres hold their face's centre: −X, +Z, +X above, −Y, −Z, +Y below.
  const uint32_t faceOfCell[6] = {1, 4, 0, 3, 5, 2};
  for (uint32_t cell = 0; cell < 6; ++cell)
    EXPECT_EQ(eac->row((cell / 3) * kFace + kFace / 2)[4 * ((cell % 3) * kFace + kFace / 2) + 2],
              faceRed(faceOfCell[cell]))
        << "cell " << cell;
  const TexturePtr back = cubeFromTwoTracks(bed, eac);
  // Two nearest reads through the equi-angular cells move a texel by at most one place.
  for (uint32_t face = 0; face < 6; ++face)
    for (uint32_t y = 0; y < kFace; ++y)
      for (uint32_t x = 0; x < kFace; ++x) {
        const uint8_t* p = back->row(y, face) + 4 * x;
        ASSERT_EQ(p[0], faceRed(face)) << "face " << face << " texel " << x << "," << y;
        ASSERT_LE(std::abs(p[1] - int(60 + kStep * x)), kStep) << "face " << face << " texel " << x << "," << y;
        ASSERT_LE(std::abs(p[2] - int(60 + kStep * y)), kStep) << "face " << face << " texel " << x << "," << y;
      }
}

TEST(EACShaders, AnEmptyDestinationEncodesNothing) {
  RendererTestBed bed(true);
  ZVEquirectangularToEACKernel kernel(bed.device, bed.stateManager->kernels()->library(), true);
  auto cb = bed.commandBuffer();
  kernel.encodeToCommandBuffer(cb, bed.texture("erp", PixelFormat::RGBA8Unorm, 8, 4),
                               bed.texture("eac", PixelFormat::RGBA8Unorm, 0, 0), nullptr);
  EXPECT_TRUE(bed.passes().empty());
  kernel.encodeToCommandBuffer(cb, bed.texture("erp", PixelFormat::RGBA8Unorm, 8, 4),
                               bed.texture("eac", PixelFormat::RGBA8Unorm, 12, 8), nullptr);
  ASSERT_EQ(bed.passes().size(), 1u);
  EXPECT_EQ(bed.passes()[0].label, "EquirectangularToEACEncoder");
  EXPECT_EQ(bed.passes()[0].pipeline, "equirectangularToEAC");
  EXPECT_EQ(bed.passes()[0].textures, (std::map<size_t, std::string>{{0, "erp"}, {1, "eac"}}));
}

}  // namespace
