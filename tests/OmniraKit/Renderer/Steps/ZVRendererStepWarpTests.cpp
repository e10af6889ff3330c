#include "OmniraKit/Renderer/Steps/ZVRendererStepWarp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "OmniraKit/Renderer/RendererTestBed.h"
#include "OmniraKit/Renderer/ShaderDoubles.h"
#include "platform/gpu/Texture.h"

namespace {

using Uniforms = ZVWarpDisplacement::Uniforms;

constexpr int kCheapRow = 100;

// Where the warp kernels are not built, stand-ins: the cost map is cheap along one row only, so
// the seam follows it; the other passes write nothing.
void ensureWarpKernels() {
  for (const char* name : {"overlapCreator", "overlapCreatorYUV", "imageDerivative", "warpDisplacementMapGenerate",
                           "gaussianBlur5x5"})
    ensureKernelFunction(name);
  ensureKernelFunction("costMapGenerate", [](const platform::gpu::ArgumentTable& a,
                                             const platform::gpu::ComputeRows& rows) {
    platform::gpu::Texture* map = a.texture(2);
    if (!map) return;
    for (uint32_t y = rows.firstRow; y < rows.endRow && y < map->height(); ++y) {
      auto* texel = reinterpret_cast<uint16_t*>(map->row(y));
      for (uint32_t x = 0; x < map->width(); ++x) texel[4 * x] = y == kCheapRow ? 0 : 40000;
    }
  });
}

ZVRendererStepWarp::LensCalibration calibration(const RendererTestBed& bed) {
  ZVRendererStepWarp::LensCalibration c;
  c.frontCalibrationDataBuffer = bed.device->newBuffer(68);
  c.frontCalibrationDataBuffer->setLabel("front calibration");
  c.backCalibrationDataBuffer = bed.device->newBuffer(68);
  c.backCalibrationDataBuffer->setLabel("back calibration");
  c.shift = {1.5f, -0.5f, 0.25f};
  c.version = 2;
  return c;
}

// The uniforms a seam of one row everywhere gives.
Uniforms expectedFor(int32_t row, ZVWarpDisplacement::LensShift shift) {
  Uniforms u{};
  ZVWarpDisplacement::processShortestPath(std::vector<int32_t>(1024, row), shift, u);
  return u;
}

void expectUniformsOf(const std::shared_ptr<ZVRendererStepWarp>& step, int32_t row) {
  ASSERT_TRUE(step->workingWarpDisplacementUniformsBuffer());
  ASSERT_EQ(step->workingWarpDisplacementUniformsBuffer()->length(), 16416u);
  const Uniforms expected = expectedFor(row, step->lensCalibration().shift);
  EXPECT_EQ(std::memcmp(step->workingWarpDisplacementUniformsBuffer()->contents(), &expected, sizeof expected), 0)
      << "the uniforms of row " << row;
}

std::shared_ptr<ZVWarpSerializer> reader(const std::vector<int32_t>& rows) {
  auto writer = ZVWarpSerializer::initWithStartingOffest({});
  for (int32_t row : rows) writer->addShortestPathArray(std::vector<int32_t>(1024, row));
  return ZVWarpSerializer::initWithData(writer->data());
}

ZVTexturePtr computeFrame(const RendererTestBed& bed, const std::shared_ptr<ZVRendererStepWarp>& step,
                          const std::shared_ptr<ZVWarpSerializer>& serializer) {
  auto lens = [&] { return bed.textureManager->getTextureWithUsage(ZVTextureUsageRGBImage, 64, 64); };
  auto cb = bed.commandBuffer();
  auto texture = step->startWithTextureRGBFront(lens(), lens(), serializer, cb);
  cb->commit();
  cb->waitUntilCompleted();
  EXPECT_FALSE(cb->error()) << platform::describeError(cb->error());
  return texture;
}

}  // namespace

TEST(ZVRendererStepWarp, StoredSeamsBecomeTheUniformsAndTheLastFrameServesPastTheEnd) {
  ensureWarpKernels();
  RendererTestBed bed(false);
  auto step = ZVRendererStepWarp::initWithStateManager(bed.stateManager);
  step->setLensCalibration(calibration(bed));
  auto stored = reader({118, 40});
  ASSERT_TRUE(stored);
  struct Case {
    int frame;
    int32_t row;
  };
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
  ensureWarpKernels();
  RendererTestBed bed(false);
  auto step = ZVRendererStepWarp::initWithStateManager(bed.stateManager);
  step->setLensCalibration(calibration(bed));
  auto empty = ZVWarpSerializer::initWithStartingOffest({});
  empty->setReadMode(true);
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
  ensureWarpKernels();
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
  std::vector<int32_t> rows(1024);
  ASSERT_TRUE(stored->fillIntArray(rows, 1));
  EXPECT_EQ(rows, std::vector<int32_t>(1024, kCheapRow));
}

TEST(ZVRendererStepWarp, AComputedFrameTurnsItsSeamIntoTheDisplacementUniforms) {
  ensureWarpKernels();
  RendererTestBed bed(false);
  auto step = ZVRendererStepWarp::initWithStateManager(bed.stateManager);
  step->setLensCalibration(calibration(bed));
  auto writer = ZVWarpSerializer::initWithStartingOffest({});
  auto texture = computeFrame(bed, step, writer);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture, step->testDisplacementMapOutputTexture());
  expectUniformsOf(step, kCheapRow);
  EXPECT_EQ(writer->frameCount(), 0u);
  EXPECT_EQ(step->warpOverlapArrayFront()->textureArray().size(), 2u);
  EXPECT_EQ(step->warpOverlapArrayFront()->textureArray()[0]->height(), 146u);
  EXPECT_EQ(step->warpOverlapArrayFront()->textureArray()[1]->width(), 1024u);
  EXPECT_EQ(step->frontDerivativeOutput()->texture()->height(), 73u);

  step->free();
  EXPECT_FALSE(step->costMapOutputTexture());
  EXPECT_EQ(bed.textureManager->numberOfTexturesForTextureUsage(ZVTextureUsageCostMap, true), 1u);
  EXPECT_EQ(bed.textureManager->numberOfTexturesForTextureUsage(ZVTextureUsageDerivativeOutput, true), 2u);
  EXPECT_EQ(bed.textureManager->numberOfTexturePyramidsForTexturePyramidUsage(3, true), 2u);
  EXPECT_TRUE(computeFrame(bed, step, writer)) << "the next frame makes them again";
}

TEST(ZVRendererStepWarp, PassesRunInTheirOrderAndNoneWithoutACalibration) {
  ensureWarpKernels();
  RendererTestBed bed(true);
  auto step = ZVRendererStepWarp::initWithStateManager(bed.stateManager);
  auto lens = [&] { return bed.textureManager->getTextureWithUsage(ZVTextureUsageRGBImage, 64, 64); };
  EXPECT_FALSE(step->startWithTextureRGBFront(lens(), lens(), nullptr, bed.commandBuffer()));
  EXPECT_TRUE(bed.passes().empty()) << "an unknown calibration: no warp";

  step->setLensCalibration(calibration(bed));
  EXPECT_TRUE(step->startWithTextureRGBFront(lens(), lens(), nullptr, bed.commandBuffer()));
  std::vector<std::string> kinds;
  for (const auto& pass : bed.passes()) kinds.push_back(pass.kind == "compute" ? pass.label : pass.kind);
  EXPECT_EQ(kinds, (std::vector<std::string>{"ZVBandReprojectionEncoder", "ZVBandReprojectionEncoder",
                                             "gaussianBlur5x5 Encoder", "gaussianBlur5x5 Encoder",
                                             "ZVImageDerivativeEncoder", "ZVImageDerivativeEncoder",
                                             "ZVComputeCostMapEncoder", "blit", "signalEvent", "waitForEvent",
                                             "ZVWarpDisplacementMapEncoder"}));
  const auto passes = bed.passes();
  EXPECT_EQ(passes[0].buffers.at(0), "front calibration");
  EXPECT_EQ(passes[1].buffers.at(0), "back calibration");
  EXPECT_EQ(passes[6].buffers.at(0), "back calibration") << "the cost map reads the back lens's calibration";
  EXPECT_EQ(passes[6].textures.at(0), "backDerivativeOutput");
  EXPECT_EQ(passes[6].textures.at(2), "costMapOutputTexture");
}
