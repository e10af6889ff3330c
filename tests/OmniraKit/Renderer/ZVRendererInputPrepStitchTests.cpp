// The input preparation of dual-fisheye media: both lenses, the mask and the blend on one command
// buffer, over the CPU device with two synthetic back-to-back lens images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "OmniraKit/Renderer/BackToBackLenses.h"
#include "OmniraKit/Renderer/RendererTestBed.h"
#include "OmniraKit/Renderer/Steps/ZVRendererStepFisheyeToCube.h"
#include "OmniraKit/Renderer/ZVFrameData.h"
#include "OmniraKit/Renderer/ZVNewIQPostStitchParams.h"
#include "OmniraKit/Renderer/ZVPixelBufferProvider.h"
#include "OmniraKit/Renderer/ZVRenderTexture.h"
#include "OmniraKit/Renderer/ZVRendererInputPrepGenerate.h"
#include "OmniraKit/Renderer/ZVRendererNadirFileDestination.h"
#include "OmniraKit/Renderer/ZVRendererOptionKeys.h"
#include "OmniraKit/Renderer/ZVRendererWarpFileDestination.h"
#include "OmniraKit/Renderer/ZVSphericalImageParams.h"
#include "OmniraKit/Renderer/ZVSphericalMaskGenerator.h"
#include "platform/media/PixelBuffer.h"

namespace {

using platform::media::PixelBufferPtr;

// Both lens images are 64 by 64 pixels and the cube faces 32 by 32, so a face centre is column 16
// of row 16. Prep passes kFace by kFace / 2, here 32 by 16, as its sizes, and the tests then
// expect a cube that is kFace wide.
constexpr int kLens = 64;
constexpr uint32_t kFace = 32;

// Fills a whole lens image with one opaque colour that has no green. Red marks one lens and blue
// the other, so a pixel of the stitched cube tells by its channels which lens it came from.
PixelBufferPtr solid(uint8_t r, uint8_t b) {
  platform::media::PixelBufferAttributes a;
  a.pixelFormatType = platform::media::kPixelFormatType32BGRA;
  a.width = kLens;
  a.height = kLens;
  PixelBufferPtr buffer = platform::media::PixelBuffer::create(a);
  for (int y = 0; y < kLens; ++y)
    for (int x = 0; x < kLens; ++x) {
      // Rows are found through bytesPerRow, since a pixel buffer may pad its rows beyond the 4 *
      // 64 = 256 bytes the pixels take.
      uint8_t* p = buffer->baseAddress() + size_t(y) * buffer->bytesPerRow() + 4 * size_t(x);
      // The buffer is BGRA, so blue is byte 0 and red is byte 2. The cube is read the other way
      // round further down, with red at byte 0 and blue at byte 2.
      p[0] = b, p[1] = 0, p[2] = r, p[3] = 255;
    }
  return buffer;
}

// Feeds the input preparation with one unchanging pair of lens images and always reports a new
// one. Both optional members are read when a frame is asked for, so a test can set them after Prep
// is built, as long as it does so before prepareInputOnCommandBuffer.
struct TwoLenses : ZVPixelBufferProvider {
  bool hasNewPixelBuffer() override { return true; }
  std::shared_ptr<ZVFrameData> getCurrentFrameData() override {
    platform::simd_float4x4 identity{};
    for (int i = 0; i < 4; ++i) identity.columns[i][i] = 1;
    // The order of the two images matters: the first, red at 200, is expected ahead on face 4 and
    // the second, blue at 100, behind on face 5. Both matrices are the identity, so no rotation
    // moves the lens centres away from the face centres.
    auto frame = std::make_shared<ZVFrameData>(std::vector<PixelBufferPtr>{solid(200, 0), solid(0, 100)}, 2, identity,
                                               ersIndex, std::nullopt, std::nullopt, identity, nullptr);
    // Without metadata the frame is left as built, which lets the tests that don't care about
    // exposures run with none.
    if (metadata) frame->setFrameMetadata(metadata);
    return frame;
  }
  std::optional<int64_t> ersIndex;
  std::shared_ptr<ZVSphericalFrameMetadata> metadata;
};

// An ERS file of one frame whose quaternions all turn nothing.
std::shared_ptr<ZVERSStabilizationParser> stillERS() {
  std::vector<float> values(ZVERSStabilizationParser::kValuesPerFrame, 0.0f);
  // A quaternion takes four floats with its scalar part last, so indexes 3, 7, 11 and so on up to
  // 1019 become 1. Left at zero they would not be rotations at all.
  for (size_t i = 0; i < 255; ++i) values[4 * i + 3] = 1;
  return ZVERSStabilizationParser::initWithData(
      platform::ByteView(reinterpret_cast<const uint8_t*>(values.data()), values.size() * sizeof(float)));
}


// Holds all that one preparation needs, wired as a renderer would have it. Members are initialised
// in the order they are declared, and each one is built from those above it: the bundle takes the
// source, the manager takes the bed's state and the bundle, and the preparation takes the manager.
struct Prep {
  // Version 1 selects its own calibration, and other numbers go to backToBackLenses as they are,
  // which is how a test asks for an unknown version. An explicit projection wins over the default,
  // which is 1 with sharpening and 3 without.
  Prep(int32_t version, bool multiband, bool stabilization = false, bool sharpening = false, bool recording = false,
       std::shared_ptr<ZVERSStabilizationParser> ers = nullptr,
       std::shared_ptr<ZVRendererDestination> destination =
           std::make_shared<ZVRendererDestination>(ZVRendererDestinationTypePixelBuffer),
       std::optional<int64_t> projection = std::nullopt)
      : bed(recording),
        bundle(std::make_shared<ZVRendererInputBundle>(
            std::static_pointer_cast<ZVPixelBufferProvider>(source),
            version == 1 ? backToBackV1Lenses() : backToBackLenses(version, kLens), platform::Value(), std::move(ers),
            // Sharpening is allowed only for sources of projection 1.
            projection.value_or(sharpening ? 1 : 3), true, std::weak_ptr<platform::media::PixelBuffer>())),
        manager(ZVRendererStateManager::create(bed.metalState, bed.textureManager, bundle, std::move(destination))),
        prep(ZVRendererInputPrepGenerate::initWithStateManager(manager)) {
    // The lookup textures are put on the manager before the options are applied and before a test
    // can encode anything, so the version 1 chain finds them in place.
    manager->setIQLutTextures(ZVRendererIQTextures::initWithTextureManager(*bed.textureManager));
    // Only these three switches are given, so the other options keep their defaults. The switches
    // named here are on by default, which is why false has to be passed too and not just left out.
    manager->updateWithStitchLevel(
        1, platform::Size{kFace, kFace / 2}, platform::Size{kFace, kFace / 2}, 0, false,
        platform::Value::dictionary({{std::string(kZVRendererMultibandKey), platform::Value(multiband)},
                                     {std::string(kZVRendererStabilizationKey), platform::Value(stabilization)},
                                     {std::string(kZVRendererIQSharpeningKey), platform::Value(sharpening)}}));
  }

  RendererTestBed bed;
  // Must stay above bundle: the constructor's initialiser for bundle reads source, and lower down
  // it would be read before it was constructed.
  std::shared_ptr<TwoLenses> source = std::make_shared<TwoLenses>();
  std::shared_ptr<ZVRendererInputBundle> bundle;
  std::shared_ptr<ZVRendererStateManager> manager;
  std::shared_ptr<ZVRendererInputPrepGenerate> prep;
};

TEST(ZVRendererInputPrepStitch, DualFisheyeFramesAreStitchedWithEitherBlend) {
  for (const bool multiband : {false, true}) {
    SCOPED_TRACE(multiband);
    Prep p(2, multiband);
    // Shows that the switch reached the options state; without this both rounds could run the same
    // blend and still pass.
    ASSERT_EQ(p.manager->optionsState()->useMultiband(), multiband);
    auto cb = p.bed.commandBuffer();
    platform::ErrorPtr error;
    // This call only encodes the work. The handed-over texture exists right after it, but its
    // pixels mean nothing until the buffer has been committed and has completed.
    p.prep->prepareInputOnCommandBuffer(cb, &error);
    ASSERT_FALSE(error) << platform::describeError(error);
    const auto handed = p.manager->inProcessRenderTexture();
    ASSERT_TRUE(handed);
    const platform::gpu::TexturePtr cube = handed->zvTexture()->texture();
    ASSERT_TRUE(cube);
    // Checked before the commit on purpose: the mask pass is encoded by now but has not run, so
    // the generator must not yet report a finished mask.
    EXPECT_FALSE(p.manager->maskGenerator()->maskGenerated()) << "the mask runs in this very buffer";
    cb->commit();
    cb->waitUntilCompleted();
    ASSERT_FALSE(cb->error()) << platform::describeError(cb->error());
    ASSERT_EQ(cube->width(), kFace);
    // Cube faces are numbered +X, -X, +Y, -Y, +Z, -Z, so 4 and 5 are the opposite faces on the
    // lens axis. Row 16 plus 4 * 16 = 64 bytes is the centre pixel, where a single lens should
    // supply the whole colour.
    const uint8_t* ahead = cube->row(kFace / 2, 4) + 4 * (kFace / 2);
    const uint8_t* behind = cube->row(kFace / 2, 5) + 4 * (kFace / 2);
    EXPECT_NEAR(ahead[0], 200, 2);
    EXPECT_NEAR(ahead[2], 0, 2);
    EXPECT_NEAR(behind[0], 0, 2);
    EXPECT_NEAR(behind[2], 100, 2);
    // Face 0 looks sideways, at right angles to both lenses, so its centre lies in the blend.
    // Dividing each channel by its lens's full level gives that lens's weight: an even mix would
    // be red 100 and blue 50, thus 0.5 + 0.5 = 1. The sum holds for uneven mixes as well, so the
    // test does not depend on where the blend is centred.
    const uint8_t* seam = cube->row(kFace / 2, 0) + 4 * (kFace / 2);
    EXPECT_NEAR(seam[0] / 200.0 + seam[2] / 100.0, 1.0, 0.05);
    p.prep->free();
  }
}

// Flat media marked as needing stitching are stitched and the blend handed over as it is, with
// either blend and whether or not the later stages are switched on: those never run for them.
TEST(ZVRendererInputPrepStitch, FlatMediaThatNeedStitchingHandOverTheBlendWithoutLaterStages) {
  for (const bool multiband : {false, true})
    for (const bool stabilization : {false, true}) {
      SCOPED_TRACE(testing::Message() << "multiband " << multiband << ", stabilization " << stabilization);
      // The explicit 9 replaces the default projection and is what makes the media flat here; the
      // lenses and images are the same as in the test above.
      Prep p(2, multiband, stabilization, false, false, nullptr,
             std::make_shared<ZVRendererDestination>(ZVRendererDestinationTypePixelBuffer), 9);
      // Proves that stabilization really is switched on in half of the rounds, so the empty
      // stabilization output below comes from the kind of media and not from the option.
      ASSERT_EQ(p.manager->optionsState()->useStabilization(), stabilization);
      auto cb = p.bed.commandBuffer();
      platform::ErrorPtr error;
      p.prep->prepareInputOnCommandBuffer(cb, &error);
      ASSERT_FALSE(error) << platform::describeError(error);
      const auto handed = p.manager->inProcessRenderTexture();
      ASSERT_TRUE(handed) << "the blend is handed over";
      const platform::gpu::TexturePtr cube = handed->zvTexture()->texture();
      cb->commit();
      cb->waitUntilCompleted();
      ASSERT_FALSE(cb->error()) << platform::describeError(cb->error());
      EXPECT_FALSE(p.prep->stabilizationOutput()) << "no later stage for flat media";
      ASSERT_EQ(cube->width(), kFace);
      // The bare offset reads red in front and the extra 2 reads blue behind, the one channel each
      // lens image fills.
      EXPECT_NEAR(cube->row(kFace / 2, 4)[4 * (kFace / 2)], 200, 2) << "the front lens ahead";
      EXPECT_NEAR(cube->row(kFace / 2, 5)[4 * (kFace / 2) + 2], 100, 2) << "the back lens behind";
      p.prep->free();
    }
}

// A version 1 calibration takes the image-quality chain to the lens cubes, then the same blend;
// with stabilization and sharpening after it, the sharpened cube still shows both lenses.
TEST(ZVRendererInputPrepStitch, AVersionOneCalibrationStitchesThroughTheImageQualityChain) {
  for (const bool laterStages : {false, true}) {
    SCOPED_TRACE(laterStages);
    // The flag drives stabilization and sharpening together. It also changes the projection from 3
    // to 1, since Prep derives that from sharpening.
    Prep p(1, false, laterStages, laterStages);
    auto cb = p.bed.commandBuffer();
    platform::ErrorPtr error;
    p.prep->prepareInputOnCommandBuffer(cb, &error);
    ASSERT_FALSE(error) << platform::describeError(error);
    // The output must exist exactly when sharpening was asked for, so a stage that runs uninvited
    // fails as surely as one that is skipped.
    EXPECT_EQ(p.prep->sharpeningOutput() != nullptr, laterStages);
    const auto handed = p.manager->inProcessRenderTexture();
    ASSERT_TRUE(handed);
    const platform::gpu::TexturePtr cube = handed->zvTexture()->texture();
    cb->commit();
    cb->waitUntilCompleted();
    ASSERT_FALSE(cb->error()) << platform::describeError(cb->error());
    ASSERT_EQ(cube->width(), kFace);
    const uint8_t* ahead = cube->row(kFace / 2, 4) + 4 * (kFace / 2);
    const uint8_t* behind = cube->row(kFace / 2, 5) + 4 * (kFace / 2);
    // The image-quality chain alters the levels, so these checks ask which lens dominates and not
    // for exact values. With red at 120, for example, blue has to stay below 30.
    EXPECT_GT(ahead[0], 100);
    EXPECT_LT(ahead[2], ahead[0] / 4);
    EXPECT_GT(behind[2], 40);
    EXPECT_LT(behind[0], behind[2] / 4);
    p.prep->free();
  }
}

// After the image-quality chain the stabilization and sharpening stages run on the blend: the ERS
// block carries the frame's lens exposures, and the sharpened cube is what is handed over.
TEST(ZVRendererInputPrepStitch, TheImageQualityChainIsFollowedByStabilizationAndSharpening) {
  const auto parser = stillERS();
  ASSERT_TRUE(parser);
  // The fifth argument makes the test bed record its passes, which the label check below reads.
  // The parser supplies the rotations that go with the ERS index set next.
  Prep p(1, true, true, true, true, parser);
  ASSERT_TRUE(p.manager->optionsState()->useStabilization());
  ASSERT_TRUE(p.manager->optionsState()->useSharpening());
  p.source->ersIndex = 0;
  // The two lenses exposed for 1/50 s and 1/100 s.
  p.source->metadata = std::make_shared<ZVSphericalFrameMetadata>(ZVSphericalFrameMetadata{0.02, 16, 0.01, 12, 0.5});
  auto cb = p.bed.commandBuffer();
  platform::ErrorPtr error;
  p.prep->prepareInputOnCommandBuffer(cb, &error);
  ASSERT_FALSE(error) << platform::describeError(error);
  std::vector<std::string> labels;
  // Render passes are listed by label and other entries by kind, which is how signalEvent and
  // waitForEvent come to stand among encoder names.
  for (const auto& pass : p.bed.passes()) labels.push_back(pass.kind == "render" ? pass.label : pass.kind);
  // Guards the erase below: stepping back 7 from the end is valid only with at least 7 entries, so
  // this has to stop the test and not merely record a failure.
  ASSERT_GT(labels.size(), 6u);
  EXPECT_EQ(std::count(labels.begin(), labels.end(), "fishEyeToCubeIQ8GTMCommandEncoder"), 2) << "both lenses";
  // Keeps only the last seven entries, so the order of the final stages is fixed exactly while the
  // passes before them may change, apart from the two lens passes counted above.
  labels.erase(labels.begin(), labels.end() - 7);
  EXPECT_EQ(labels, (std::vector<std::string>{"Stabilization ERS Cube Encoder", "RGB2LumaEncoder", "SharpenEdgeEncoder",
                                              "SharpenDilateEncoder", "SharpenWithBlurEncoder", "signalEvent",
                                              "waitForEvent"}));
  const auto handed = p.manager->inProcessRenderTexture();
  ASSERT_TRUE(handed);
  ASSERT_TRUE(p.prep->sharpeningOutput());

  const auto& lenses = p.prep->sphericalImageParams();
  ASSERT_TRUE(lenses);
  const uint32_t frontExposure = lenses->inputParamsFront().exposureTime;
  const uint32_t backExposure = lenses->inputParamsBack().exposureTime;
  // The metadata gives seconds and the lens parameters hold milliseconds in fixed point: 0.02 s
  // becomes 20 and 0.01 s becomes 10. Unequal exposures reveal a front and back mix-up.
  ASSERT_EQ(frontExposure, ZVSphericalImageParams::fixedPointFromValue(20));
  ASSERT_EQ(backExposure, ZVSphericalImageParams::fixedPointFromValue(10));
  ZVERSUniform block{};
  // The command buffer is never committed in this test, so what is read here was written by the
  // CPU while the input was being prepared.
  std::memcpy(&block, p.prep->stabilizationUniforms()->workingERSUniformsBuffer()->contents(), sizeof block);
  const auto shift = [](uint32_t exposure) {
    return ZVRendererStabilizationUniforms::computeErsExposureShiftForExposureTime(
        exposure, ZVRendererStabilizationUniforms::kERSFrameRate);
  };
  // Keeps the two comparisons below from passing on zeros. Half of 10 ms over a frame period of
  // 33.3667 ms is about 0.15, and the front lens with 20 ms gets about 0.30.
  EXPECT_GT(shift(backExposure), 0.1f);
  EXPECT_FLOAT_EQ(block.frontExposureShift, shift(frontExposure));
  EXPECT_FLOAT_EQ(block.backExposureShift, shift(backExposure));
  EXPECT_EQ(block.ersEnabled, 1);

  p.prep->free();
  // Releasing the preparation has to drop the stage outputs too; both would otherwise keep their
  // textures alive.
  EXPECT_FALSE(p.prep->sharpeningOutput());
  EXPECT_FALSE(p.prep->stabilizationOutput());
}

TEST(ZVRendererInputPrepStitch, ACalibrationOfAnUnknownVersionStitchesNothing) {
  Prep p(3, false);
  auto cb = p.bed.commandBuffer();
  platform::ErrorPtr error;
  // Here false comes with an error, code 16 in the preparation's own domain, and no texture is
  // handed over. The data-file test below gets false without an error, so a caller must look at
  // the error to tell failure from a deliberate stop.
  EXPECT_FALSE(p.prep->prepareInputOnCommandBuffer(cb, &error));
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->is(kZVRendererInputPrepGenerateErrorDomain, 16)) << platform::describeError(error);
  EXPECT_FALSE(p.manager->inProcessRenderTexture());
}

// A data-file pass stops after the lenses are on their cubes: the file is all it is for, so no
// blend runs and no texture is handed to the render side.
TEST(ZVRendererInputPrepStitch, ADataFilePassStopsAfterTheStitchStep) {
  const std::vector<std::shared_ptr<ZVRendererDestination>> destinations{
      ZVRendererWarpFileDestination::initWithStartingOffest(platform::media::Time::zero(), {}),
      ZVRendererNadirFileDestination::initWithStartingOffest(platform::media::Time::zero(), {})};
  for (const auto& destination : destinations) {
    for (const bool multiband : {false, true}) {
      // Packs both loop variables into one number for the failure message: the tens carry the
      // destination type and the last digit the blend.
      SCOPED_TRACE(destination->type() * 10 + multiband);
      Prep p(2, multiband, false, false, false, nullptr, destination);
      auto cb = p.bed.commandBuffer();
      platform::ErrorPtr error;
      // False means only that there is nothing to render. The error stays empty, and the buffer
      // with the lens passes is still committed below and must complete cleanly.
      EXPECT_FALSE(p.prep->prepareInputOnCommandBuffer(cb, &error));
      ASSERT_FALSE(error) << platform::describeError(error);
      EXPECT_FALSE(p.manager->inProcessRenderTexture());
      cb->commit();
      cb->waitUntilCompleted();
      ASSERT_FALSE(cb->error()) << platform::describeError(cb->error());
      p.prep->free();
    }
  }
}

}  // namespace
