// The input preparation of dual-fisheye media: both lenses, the mask and the blend on one command
// buffer, over the CPU device with two synthetic back-to-back lens images.
#include <gtest/gtest.h>


#include "OmniraKit/Renderer/BackToBackLenses.h"
#include "OmniraKit/Renderer/RendererTestBed.h"
#include "OmniraKit/Renderer/Steps/ZVRendererStepFisheyeToCube.h"
#include "OmniraKit/Renderer/ZVFrameData.h"
#include "OmniraKit/Renderer/ZVPixelBufferProvider.h"
#include "OmniraKit/Renderer/ZVRenderTexture.h"
#include "OmniraKit/Renderer/ZVRendererInputPrepGenerate.h"
#include "OmniraKit/Renderer/ZVRendererOptionKeys.h"
#include "OmniraKit/Renderer/ZVSphericalMaskGenerator.h"
#include "platform/media/PixelBuffer.h"

namespace {

using platform::media::PixelBufferPtr;

constexpr int kLens = 64;
constexpr uint32_t kFace = 32;

PixelBufferPtr solid(uint8_t r, uint8_t b) {
  platform::media::PixelBufferAttributes a;
  a.pixelFormatType = platform::media::kPixelFormatType32BGRA;
  a.width = kLens;
  a.height = kLens;
  PixelBufferPtr buffer = platform::media::PixelBuffer::create(a);
  for (int y = 0; y < kLens; ++y)
    for (int x = 0; x < kLens; ++x) {
      uint8_t* p = buffer->baseAddress() + size_t(y) * buffer->bytesPerRow() + 4 * size_t(x);
      p[0] = b, p[1] = 0, p[2] = r, p[3] = 255;
    }
  return buffer;
}

struct TwoLenses : ZVPixelBufferProvider {
  bool hasNewPixelBuffer() override { return true; }
  std::shared_ptr<ZVFrameData> getCurrentFrameData() override {
    platform::simd_float4x4 identity{};
    for (int i = 0; i < 4; ++i) identity.columns[i][i] = 1;
    return std::make_shared<ZVFrameData>(std::vector<PixelBufferPtr>{solid(200, 0), solid(0, 100)}, 2, identity,
                                         std::nullopt, std::nullopt, std::nullopt, identity, nullptr);
  }
};


struct Prep {
  Prep(int32_t version, bool multiband)
      : bundle(std::make_shared<ZVRendererInputBundle>(std::static_pointer_cast<ZVPixelBufferProvider>(source),
                                                       version == 1 ? backToBackV1Lenses() : backToBackLenses(version, kLens), platform::Value(), nullptr, 3, true,
                                                       std::weak_ptr<platform::media::PixelBuffer>())),
        manager(ZVRendererStateManager::create(bed.metalState, bed.textureManager, bundle,
                                               std::make_shared<ZVRendererDestination>(
                                                   ZVRendererDestinationTypePixelBuffer))),
        prep(ZVRendererInputPrepGenerate::initWithStateManager(manager)) {
    manager->setIQLutTextures(ZVRendererIQTextures::initWithTextureManager(*bed.textureManager));
    manager->updateWithStitchLevel(
        1, platform::Size{kFace, kFace / 2}, platform::Size{kFace, kFace / 2}, 0, false,
        platform::Value::dictionary({{std::string(kZVRendererMultibandKey), platform::Value(multiband)}}));
  }

  RendererTestBed bed{false};
  std::shared_ptr<TwoLenses> source = std::make_shared<TwoLenses>();
  std::shared_ptr<ZVRendererInputBundle> bundle;
  std::shared_ptr<ZVRendererStateManager> manager;
  std::shared_ptr<ZVRendererInputPrepGenerate> prep;
};

TEST(ZVRendererInputPrepStitch, DualFisheyeFramesAreStitchedWithEitherBlend) {
  for (const bool multiband : {false, true}) {
    SCOPED_TRACE(multiband);
    Prep p(2, multiband);
    ASSERT_EQ(p.manager->optionsState()->useMultiband(), multiband);
    auto cb = p.bed.commandBuffer();
    platform::ErrorPtr error;
    p.prep->prepareInputOnCommandBuffer(cb, &error);
    ASSERT_FALSE(error) << platform::describeError(error);
    const auto handed = p.manager->inProcessRenderTexture();
    ASSERT_TRUE(handed);
    const platform::gpu::TexturePtr cube = handed->zvTexture()->texture();
    ASSERT_TRUE(cube);
    EXPECT_FALSE(p.manager->maskGenerator()->maskGenerated()) << "the mask runs in this very buffer";
    cb->commit();
    cb->waitUntilCompleted();
    ASSERT_FALSE(cb->error()) << platform::describeError(cb->error());
    ASSERT_EQ(cube->width(), kFace);
    const uint8_t* ahead = cube->row(kFace / 2, 4) + 4 * (kFace / 2);
    const uint8_t* behind = cube->row(kFace / 2, 5) + 4 * (kFace / 2);
    EXPECT_NEAR(ahead[0], 200, 2);
    EXPECT_NEAR(ahead[2], 0, 2);
    EXPECT_NEAR(behind[0], 0, 2);
    EXPECT_NEAR(behind[2], 100, 2);
    const uint8_t* seam = cube->row(kFace / 2, 0) + 4 * (kFace / 2);
    EXPECT_NEAR(seam[0] / 200.0 + seam[2] / 100.0, 1.0, 0.05);
    p.prep->free();
  }
}

// A version 1 calibration takes the image-quality chain to the lens cubes, then the same blend.
TEST(ZVRendererInputPrepStitch, AVersionOneCalibrationStitchesThroughTheImageQualityChain) {
  Prep p(1, false);
  auto cb = p.bed.commandBuffer();
  platform::ErrorPtr error;
  p.prep->prepareInputOnCommandBuffer(cb, &error);
  ASSERT_FALSE(error) << platform::describeError(error);
  const auto handed = p.manager->inProcessRenderTexture();
  ASSERT_TRUE(handed);
  const platform::gpu::TexturePtr cube = handed->zvTexture()->texture();
  cb->commit();
  cb->waitUntilCompleted();
  ASSERT_FALSE(cb->error()) << platform::describeError(cb->error());
  const uint8_t* ahead = cube->row(kFace / 2, 4) + 4 * (kFace / 2);
  const uint8_t* behind = cube->row(kFace / 2, 5) + 4 * (kFace / 2);
  EXPECT_GT(ahead[0], 100);
  EXPECT_LT(ahead[2], ahead[0] / 4);
  EXPECT_GT(behind[2], 40);
  EXPECT_LT(behind[0], behind[2] / 4);
  p.prep->free();
}

TEST(ZVRendererInputPrepStitch, ACalibrationOfAnUnknownVersionStitchesNothing) {
  Prep p(3, false);
  auto cb = p.bed.commandBuffer();
  platform::ErrorPtr error;
  EXPECT_FALSE(p.prep->prepareInputOnCommandBuffer(cb, &error));
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->is(kZVRendererInputPrepGenerateErrorDomain, 16)) << platform::describeError(error);
  EXPECT_FALSE(p.manager->inProcessRenderTexture());
}

}  // namespace
