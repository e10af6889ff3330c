/*
 * Checks the step that measures how two lens pictures are displaced against each other in their
 * overlap and turns that into displacement uniforms and a texture. A seam is 1024 row numbers, one
 * for each column round the ring. It comes either from a serializer that holds stored seams or
 * from a search over the pictures, and in both cases becomes the uniforms that the last pass
 * reads. The helpers build pictures whose right answer is known and compute the expected uniforms
 * from a constant seam. The blur function has to be registered before a frame is computed, and
 * results are read after the command buffer has completed.
 */
#include "OmniraKit/Renderer/Steps/ZVRendererStepWarp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "OmniraKit/Renderer/RendererTestBed.h"
#include "OmniraKit/Renderer/ShaderDoubles.h"
#include "platform/gpu/Texture.h"

namespace {

using Uniforms = ZVWarpDisplacement::Uniforms;

constexpr int kCheapRow = 100;
constexpr uint32_t kLensSide = 1024;

// Where the band blur is not registered, a stand-in that halves the band by 2 × 2 means, as the
// blur does to a smooth band.
void ensureBandBlur() {
  // Binds slot 0 as input and slot 1 as output, the order in which the step's blur pass is
  // expected to set them.
  ensureKernelFunction("gaussianBlur5x5", [](const platform::gpu::ArgumentTable& a,
                                             const platform::gpu::ComputeRows& rows) {
    const platform::gpu::Texture* in = a.texture(0);
    platform::gpu::Texture* out = a.texture(1);
    if (!in || !out) return;
    // The work arrives in slices of rows, and a slice may reach past the output's last row, hence
    // the second limit.
    for (uint32_t y = rows.firstRow; y < rows.endRow && y < out->height(); ++y)
      for (uint32_t x = 0; x < out->width(); ++x)
        for (uint32_t c = 0; c < 4; ++c) {
          uint32_t sum = 0;
          for (uint32_t k = 0; k < 4; ++k) {
            // k runs over the offsets (0,0), (1,0), (0,1) and (1,1) of the 2 × 2 block. The clamp
            // repeats the last column or row when the input has an odd size.
            const uint32_t sx = std::min(2 * x + k % 2, in->width() - 1), sy = std::min(2 * y + k / 2, in->height() - 1);
            sum += reinterpret_cast<const uint16_t*>(in->row(sy))[4 * sx + c];
          }
          // Four 16-bit values add up to at most 262140, which fits the 32-bit sum; the division
          // drops the fraction.
          reinterpret_cast<uint16_t*>(out->row(y))[4 * x + c] = static_cast<uint16_t>(sum / 4);
        }
  });
}

// A lens picture, the same for both lenses, whose overlap band shows a bump round the ring that
// matches itself, across the two lenses, only at the displacement of row kCheapRow. The lens is
// the equidistant one of a record without lens data (95° over the inscribed circle); the bump is
// placed in rows of the 1024-wide band level, symmetric about the middle of the hypothesis.
ZVTexturePtr lensPicture(const RendererTestBed& bed) {
  auto lens = bed.textureManager->getTextureWithUsage(ZVTextureUsageRGBImage, kLensSide, kLensSide);
  // 95° is about 1.658 radians, so the 512 texels from centre to edge give roughly 309 texels per
  // radian.
  const double pi = 3.14159265358979, perRadian = 0.5 * kLensSide / (95.0 * pi / 180.0);
  const double centre = 0.5 * (72 + ZVWarpDisplacement::yDisp_to_fDisp(kCheapRow, 1024, 148, 0.04f, 0.01f));
  platform::gpu::Texture& t = *lens->texture();
  for (uint32_t y = 0; y < kLensSide; ++y)
    for (uint32_t x = 0; x < kLensSide; ++x) {
      // The half texel measures from texel centres, so the picture is symmetric about its middle
      // and every column of the ring sees the same profile.
      const double theta = std::hypot(x + 0.5 - 0.5 * kLensSide, y + 0.5 - 0.5 * kLensSide) / perRadian;
      // One row is 360° / 1024, about 0.35°, and 90° from the lens axis falls on row 36. Rows 0 to
      // 72 therefore cover about 77.3° to 102.7°.
      const double row = (theta - pi / 2) / (2 * pi / 1024) + 36;
      // A Gaussian with a standard deviation of three rows on a grey floor. It runs from about 26
      // far away to about 230 at the centre, and is near 149 three rows off, so it does not clip
      // and stays in the range of a byte.
      const auto v = static_cast<uint8_t>(std::lround(255 * (0.1 + 0.8 * std::exp(-(row - centre) * (row - centre) / 18))));
      uint8_t* p = t.row(y) + 4 * x;
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  return lens;
}

ZVRendererStepWarp::LensCalibration calibration(const RendererTestBed& bed) {
  ZVRendererStepWarp::LensCalibration c;
  // Nothing is written into these buffers: the pictures are drawn for the lens of a record without
  // lens data, and filling one in would move the bump. The labels let the pass test tell the two
  // lenses apart.
  c.frontCalibrationDataBuffer = bed.device->newBuffer(68);
  c.frontCalibrationDataBuffer->setLabel("front calibration");
  c.backCalibrationDataBuffer = bed.device->newBuffer(68);
  c.backCalibrationDataBuffer->setLabel("back calibration");
  // Not zero on any axis, so the shift takes part in the expected uniforms.
  c.shift = {1.5f, -0.5f, 0.25f};
  c.version = 2;
  return c;
}

// The uniforms a seam of one row everywhere gives.
Uniforms expectedFor(int32_t row, ZVWarpDisplacement::LensShift shift) {
  // Zeroed first because the whole struct is compared byte by byte, and bytes left unset would
  // make the result arbitrary.
  Uniforms u{};
  ZVWarpDisplacement::processShortestPath(std::vector<int32_t>(1024, row), shift, u);
  return u;
}

// Returns a bool instead of failing, so that a caller can try several rows. The uniforms buffer
// must exist, which the caller checks beforehand.
bool hasUniformsOf(const std::shared_ptr<ZVRendererStepWarp>& step, int32_t row) {
  const Uniforms expected = expectedFor(row, step->lensCalibration().shift);
  return std::memcmp(step->workingWarpDisplacementUniformsBuffer()->contents(), &expected, sizeof expected) == 0;
}

// The band pyramid's blur may centre a level's texels half a texel from the 2 × 2 means the bump
// was placed for, so the agreeing displacement is found to within one row.
constexpr int32_t kRowTolerance = 1;

void expectUniformsOf(const std::shared_ptr<ZVRendererStepWarp>& step, int32_t row) {
  ASSERT_TRUE(step->workingWarpDisplacementUniformsBuffer());
  // The length is settled before the bytes are compared. A failed ASSERT leaves just this helper,
  // not the test that called it.
  ASSERT_EQ(step->workingWarpDisplacementUniformsBuffer()->length(), 16416u);
  const Uniforms expected = expectedFor(row, step->lensCalibration().shift);
  EXPECT_EQ(std::memcmp(step->workingWarpDisplacementUniformsBuffer()->contents(), &expected, sizeof expected), 0)
      << "the uniforms of row " << row;
}

// Writes the seams and opens the resulting bytes again, so the tests also cover the way through
// the stored form. Each row becomes one frame, numbered by its place in the list.
std::shared_ptr<ZVWarpSerializer> reader(const std::vector<int32_t>& rows) {
  auto writer = ZVWarpSerializer::initWithStartingOffest({});
  for (int32_t row : rows) writer->addShortestPathArray(std::vector<int32_t>(1024, row));
  return ZVWarpSerializer::initWithData(writer->data());
}

// The buffer is committed even when no texture comes back, because a run that writes the warp file
// still has its seam to compute. Both lenses get the same picture. The check is an EXPECT since
// ASSERT cannot be used in a function that returns a value.
ZVTexturePtr computeFrame(const RendererTestBed& bed, const std::shared_ptr<ZVRendererStepWarp>& step,
                          const std::shared_ptr<ZVWarpSerializer>& serializer) {
  auto cb = bed.commandBuffer();
  auto texture = step->startWithTextureRGBFront(lensPicture(bed), lensPicture(bed), serializer, cb);
  cb->commit();
  cb->waitUntilCompleted();
  EXPECT_FALSE(cb->error()) << platform::describeError(cb->error());
  return texture;
}

}  // namespace

TEST(ZVRendererStepWarp, StoredSeamsBecomeTheUniformsAndTheLastFrameServesPastTheEnd) {
  ensureBandBlur();
  RendererTestBed bed(false);
  auto step = ZVRendererStepWarp::initWithStateManager(bed.stateManager);
  step->setLensCalibration(calibration(bed));
  auto stored = reader({118, 40});
  ASSERT_TRUE(stored);
  struct Case {
    int frame;
    int32_t row;
  };
  // Frame 0 holds row 118 and frame 1 row 40. Index 9 is clamped to the last frame and gives 40;
  // index -4 is clamped to the first and gives 118.
  for (const Case& c : {Case{1, 40}, Case{9, 40}, Case{0, 118}, Case{-4, 118}}) {
    auto cb = bed.commandBuffer();
    auto texture = step->startWithSerializer(stored, c.frame, cb);
    cb->commit();
    cb->waitUntilCompleted();
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->texture()->width(), 1024u);
    EXPECT_EQ(texture->texture()->height(), 65u);
    expectUniformsOf(step, c.row);
  }
}

TEST(ZVRendererStepWarp, AFileWithoutFramesRendersTheNeutralSeam) {
  ensureBandBlur();
  RendererTestBed bed(false);
  auto step = ZVRendererStepWarp::initWithStateManager(bed.stateManager);
  step->setLensCalibration(calibration(bed));
  auto empty = ZVWarpSerializer::initWithStartingOffest({});
  empty->setReadMode(true);
  // Two ways to have no frames: a serializer in read mode with nothing in it, and no serializer at
  // all. Both must lead to a texture and the neutral seam.
  for (const auto& serializer : {empty, std::shared_ptr<ZVWarpSerializer>()}) {
    // Whatever an earlier frame left in the uniforms goes.
    step->processShortestPath(std::vector<int32_t>(1024, 3));
    auto cb = bed.commandBuffer();
    EXPECT_TRUE(step->startWithSerializer(serializer, 0, cb));
    cb->commit();
    cb->waitUntilCompleted();
    expectUniformsOf(step, ZVWarpDisplacement::kNeutralSeamRow);
  }
}

TEST(ZVRendererStepWarp, GeneratingTheWarpFileAppendsOneSeamPerFrameAndReturnsNoTexture) {
  ensureBandBlur();
  RendererTestBed bed(false, {}, ZVRendererDestinationTypeWarpFile);
  auto step = ZVRendererStepWarp::initWithStateManager(bed.stateManager);
  step->setLensCalibration(calibration(bed));
  auto writer = ZVWarpSerializer::initWithStartingOffest({});
  EXPECT_FALSE(computeFrame(bed, step, writer));
  EXPECT_FALSE(computeFrame(bed, step, writer));
  EXPECT_TRUE(step->generatingWarpFile());
  EXPECT_FALSE(step->testDisplacementMapOutputTexture()) << "no displacement pass";
  ASSERT_EQ(writer->frameCount(), 2u);
  auto stored = ZVWarpSerializer::initWithData(writer->data());
  // Sized beforehand, because the read fills the vector it is given; index 1 is the second of the
  // two frames.
  std::vector<int32_t> rows(1024);
  ASSERT_TRUE(stored->fillIntArray(rows, 1));
  // The pictures are the same in every direction from their centre, so the search has no reason to
  // change rows along the ring.
  EXPECT_EQ(rows, std::vector<int32_t>(1024, rows[0])) << "one row all round the ring";
  EXPECT_LE(std::abs(rows[0] - kCheapRow), kRowTolerance) << rows[0];
}

TEST(ZVRendererStepWarp, AComputedFrameTurnsItsSeamIntoTheDisplacementUniforms) {
  ensureBandBlur();
  RendererTestBed bed(false);
  auto step = ZVRendererStepWarp::initWithStateManager(bed.stateManager);
  step->setLensCalibration(calibration(bed));
  // This serializer is passed although the destination is not a warp file. It must stay empty,
  // which the frame count below confirms.
  auto writer = ZVWarpSerializer::initWithStartingOffest({});
  auto texture = computeFrame(bed, step, writer);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture, step->testDisplacementMapOutputTexture());
  ASSERT_TRUE(step->workingWarpDisplacementUniformsBuffer());
  bool found = false;
  // Tries rows 99, 100 and 101, since the uniforms are compared exactly and cannot show by how
  // much a row is off.
  for (int32_t row = kCheapRow - kRowTolerance; row <= kCheapRow + kRowTolerance; ++row) found |= hasUniformsOf(step, row);
  EXPECT_TRUE(found) << "the uniforms of a seam at the agreeing row";
  EXPECT_EQ(writer->frameCount(), 0u);
  EXPECT_EQ(step->warpOverlapArrayFront()->textureArray().size(), 2u);
  EXPECT_EQ(step->warpOverlapArrayFront()->textureArray()[0]->height(), 146u);
  EXPECT_EQ(step->warpOverlapArrayFront()->textureArray()[1]->width(), 1024u);
  // Half the 146 rows of the first level: the derivative is taken on the second level of the
  // pyramid.
  EXPECT_EQ(step->frontDerivativeOutput()->texture()->height(), 73u);

  step->free();
  EXPECT_FALSE(step->costMapOutputTexture());
  // After free() the manager still counts one cost map, and a derivative output and a pyramid for
  // each lens, so they went back to it for reuse.
  EXPECT_EQ(bed.textureManager->numberOfTexturesForTextureUsage(ZVTextureUsageCostMap, true), 1u);
  EXPECT_EQ(bed.textureManager->numberOfTexturesForTextureUsage(ZVTextureUsageDerivativeOutput, true), 2u);
  EXPECT_EQ(bed.textureManager->numberOfTexturePyramidsForTexturePyramidUsage(3, true), 2u);
  EXPECT_TRUE(computeFrame(bed, step, writer)) << "the next frame makes them again";
}

TEST(ZVRendererStepWarp, PassesRunInTheirOrderAndNoneWithoutACalibration) {
  ensureBandBlur();
  RendererTestBed bed(true);
  auto step = ZVRendererStepWarp::initWithStateManager(bed.stateManager);
  // Small, empty pictures are enough here, because the passes are recorded and their results are
  // not looked at.
  auto lens = [&] { return bed.textureManager->getTextureWithUsage(ZVTextureUsageRGBImage, 64, 64); };
  EXPECT_FALSE(step->startWithTextureRGBFront(lens(), lens(), nullptr, bed.commandBuffer()));
  EXPECT_TRUE(bed.passes().empty()) << "an unknown calibration: no warp";

  step->setLensCalibration(calibration(bed));
  EXPECT_TRUE(step->startWithTextureRGBFront(lens(), lens(), nullptr, bed.commandBuffer()));
  std::vector<std::string> kinds;
  // Compute passes go by label and the others by kind, which gives one list that covers the whole
  // order.
  for (const auto& pass : bed.passes()) kinds.push_back(pass.kind == "compute" ? pass.label : pass.kind);
  // Each stage reads what the one before it wrote, front lens before back. The signal follows the
  // blit so that the copied data is ready when it fires, and the displacement pass comes after the
  // wait because it needs the uniforms made from the seam.
  EXPECT_EQ(kinds, (std::vector<std::string>{"ZVBandReprojectionEncoder", "ZVBandReprojectionEncoder",
                                             "gaussianBlur5x5 Encoder", "gaussianBlur5x5 Encoder",
                                             "ZVImageDerivativeEncoder", "ZVImageDerivativeEncoder",
                                             "ZVComputeCostMapEncoder", "blit", "signalEvent", "waitForEvent",
                                             "ZVWarpDisplacementMapEncoder"}));
  const auto passes = bed.passes();
  // Indices follow the order checked above: 0 and 1 are the reprojections, 6 is the cost map. The
  // two calibration buffers are equal in size, so it takes the labels to reveal a swap.
  EXPECT_EQ(passes[0].buffers.at(0), "front calibration");
  EXPECT_EQ(passes[1].buffers.at(0), "back calibration");
  EXPECT_EQ(passes[6].buffers.at(0), "back calibration") << "the cost map reads the back lens's calibration";
  EXPECT_EQ(passes[6].textures.at(0), "backDerivativeOutput");
  EXPECT_EQ(passes[6].textures.at(2), "costMapOutputTexture");
}
