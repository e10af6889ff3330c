/*
 * Starts the step that turns two fisheye lens images into two cube maps and checks what it encodes
 * and draws. A fixture builds the renderer state around the step, and its helpers make
 * flat-coloured inputs, set the frame time and start the step on a given command buffer. Tests
 * that build it with recording off commit the buffer, wait, then read texels and buffers; those
 * with recording on read the logged labels and passes without committing. The step and the
 * image-quality state live as long as the fixture, so in tests with several frames the order of
 * the frames, their times and the clearing of the log matter.
 */
#include "OmniraKit/Renderer/Steps/ZVRendererStepTwinaraFisheyeToCube.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "OmniraKit/Renderer/BackToBackLenses.h"
#include "OmniraKit/Renderer/RendererTestBed.h"
#include "OmniraKit/Renderer/Steps/ZVRendererStepWarp.h"
#include "OmniraKit/Renderer/ZVRendererAWBState.h"
#include "OmniraKit/Renderer/ZVRendererGTMState.h"
#include "OmniraKit/Renderer/ZVRendererIQState.h"
#include "OmniraKit/Renderer/ZVRendererOptionKeys.h"
#include "OmniraKit/Renderer/ZVRendererUtilities.h"
#include "platform/media/PixelBuffer.h"
#include "OmniraKit/Renderer/ZVSphericalImageParams.h"
#include "OmniraKit/Renderer/ZVSphericalWorkingTextureState.h"

namespace {

using platform::gpu::PixelFormat;

// Both sizes are even: halving a lens gives exactly 32, and texel 8 of a face lies just past its
// middle.
constexpr uint32_t kLens = 64, kFace = 16;

// Keys that are not listed stay absent from the dictionary, so the options state treats them as it
// does when no switches are passed at all.
platform::Value options(std::initializer_list<std::pair<std::string_view, bool>> entries) {
  platform::Dictionary d;
  for (const auto& [key, value] : entries) d[std::string(key)] = platform::Value(value);
  return platform::Value(d);
}

// A renderer's state around the step: back-to-back lenses of a version 1 calibration (or none),
// the image-quality state with its tables, and the two lens cubes.
struct Twinara {
  // With calibrated false the provider is null, and the same null reaches both the input bundle
  // and the image parameters. The remaining defaults describe a calibrated renderer that draws
  // into a pixel buffer with no switches set.
  explicit Twinara(bool recording, int64_t destination = ZVRendererDestinationTypePixelBuffer,
                   platform::Value switches = {}, bool calibrated = true)
      : bed(recording, {}, destination),
        provider(calibrated ? backToBackV1Lenses() : nullptr),
        bundle(std::make_shared<ZVRendererInputBundle>(std::weak_ptr<ZVPixelBufferProvider>(), provider,
                                                       platform::Value(), nullptr, std::nullopt, true,
                                                       std::weak_ptr<platform::media::PixelBuffer>())),
        manager(ZVRendererStateManager::create(bed.metalState, bed.textureManager, bundle,
                                               std::make_shared<ZVRendererDestination>(destination))),
        optionsState(std::make_shared<ZVRendererOptionsState>(switches, 2, destination, false)),
        textureState(std::make_shared<ZVSphericalWorkingTextureState>(platform::Size{kFace, kFace},
                                                                      platform::Size{kFace, kFace})),
        iq(ZVRendererIQState::initWithMetalState(bed.metalState,
                                                 ZVRendererIQTextures::initWithTextureManager(*bed.textureManager),
                                                 bed.textureManager, platform::Size{270, 90}, {})),
        imageParams(ZVSphericalImageParams::initWithMetalState(bed.metalState, provider)),
        step(ZVRendererStepTwinaraFisheyeToCube::initWithStateManager(manager)),
        front(bed.cube("frontCube", PixelFormat::RGBA8Unorm, kFace)),
        back(bed.cube("backCube", PixelFormat::RGBA8Unorm, kFace)) {
    // Done once here; afterwards the frame helpers change nothing in the image parameters but the
    // time.
    imageParams->updateImageParams(nullptr);
    // The same thumbnail division for every input.
    textureState->setInternalThumbnailDivisionValue(2);
  }
  // A '420f' frame's planes of one grey level.
  std::pair<ZVTexturePtr, ZVTexturePtr> planes(uint32_t size, uint8_t luma) const {
    platform::media::PixelBufferAttributes attributes;
    attributes.pixelFormatType = platform::media::kPixelFormatType420YpCbCr8BiPlanarFullRange;
    attributes.width = size;
    attributes.height = size;
    ZVTexturePtr y, c;
    // The call returns an error, so a false result means that both planes were made.
    EXPECT_FALSE(ZVRendererUtilities::createTexturesFromPixelBuffer(platform::media::PixelBuffer::create(attributes),
                                                                    bed.textureManager, &y, &c));
    for (uint32_t r = 0; r < y->texture()->height(); ++r) std::memset(y->texture()->row(r), luma, size);
    // The chroma plane is half as wide but holds two bytes per texel, so its rows are also size
    // bytes long: 64 luma texels go with 32 × 2 = 64 chroma bytes. 128 is the neutral chroma value
    // and leaves the frame grey.
    for (uint32_t r = 0; r < c->texture()->height(); ++r) std::memset(c->texture()->row(r), 128, size);
    return {y, c};
  }
  // An opaque image of one colour, so any texel that a cube samples inside the lens has the same
  // value and the tests need no exact geometry.
  ZVTexturePtr rgb(uint8_t r, uint8_t g, uint8_t b, uint32_t size = kLens) const {
    auto t = bed.textureManager->getTextureWithUsage(ZVTextureUsageRGBImage, size, size);
    for (uint32_t y = 0; y < size; ++y)
      for (uint32_t x = 0; x < size; ++x) {
        const uint8_t texel[4] = {r, g, b, 255};
        std::memcpy(t->texture()->row(y) + 4 * x, texel, 4);
      }
    return t;
  }
  // The time has to be set before the step starts, because the decision to take statistics depends
  // on it. The front luma is twice the back's, which lets a test tell the two cubes apart. The
  // error goes to the caller unchecked, and a null pointer is passed on as it is.
  void video(double time, const platform::gpu::CommandBufferPtr& cb, platform::ErrorPtr* error,
             uint32_t size = kLens) {
    imageParams->setCurrentTimeInSeconds(time);
    const auto [yFront, cFront] = planes(size, 200);
    const auto [yBack, cBack] = planes(size, 100);
    step->startWithTextureYFront(yFront, cFront, yBack, cBack, imageParams,
                                 ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(front),
                                 ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(back), textureState,
                                 optionsState, iq, cb, error);
  }
  // The same path with RGB images instead of planes: a reddish front and a bluish back, so that a
  // swap of lenses would show in the colour.
  void photo(double time, const platform::gpu::CommandBufferPtr& cb, platform::ErrorPtr* error) {
    imageParams->setCurrentTimeInSeconds(time);
    step->startWithTextureRGBFront(rgb(200, 40, 40), rgb(40, 40, 200), imageParams,
                                   ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(front),
                                   ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(back), textureState,
                                   optionsState, iq, cb, error);
  }
  // Counts exact matches in everything recorded since the last clear. The cast makes the signed
  // result of std::count comparable with the unsigned literals in the tests.
  size_t count(const std::string& label) const {
    const auto l = bed.labels();
    return static_cast<size_t>(std::count(l.begin(), l.end(), label));
  }
  // Names of the render pipelines in the order they were encoded, as vertex/fragment pairs;
  // compute and blit passes are left out. A frame that is drawn in full gives two entries, one for
  // each lens cube.
  std::vector<std::string> fragmentFunctions() const {
    std::vector<std::string> out;
    for (const auto& p : bed.passes())
      if (p.kind == "render") out.push_back(p.pipeline);
    return out;
  }

  // Members are initialised in the order declared here, whatever the order in the constructor's
  // list. The bed comes first because later members use its device state and texture manager, the
  // provider precedes the bundle and the image parameters, and the manager precedes the step.
  RendererTestBed bed;
  std::shared_ptr<ZVSphericalGeometryCalibrationProvider> provider;
  std::shared_ptr<ZVRendererInputBundle> bundle;
  std::shared_ptr<ZVRendererStateManager> manager;
  std::shared_ptr<ZVRendererOptionsState> optionsState;
  std::shared_ptr<ZVSphericalWorkingTextureState> textureState;
  std::shared_ptr<ZVRendererIQState> iq;
  std::shared_ptr<ZVSphericalImageParams> imageParams;
  std::shared_ptr<ZVRendererStepTwinaraFisheyeToCube> step;
  platform::gpu::TexturePtr front, back;
};

// The whole chain on the CPU device: exposure, statistics, white balance on the step's queue while
// the GPU waits, tone mapping, the LUTs and both cubes.
TEST(ZVRendererStepTwinaraFisheyeToCube, AVideoFrameRunsTheWholeChainIntoBothLensCubes) {
  Twinara t(false);
  auto cb = t.bed.commandBuffer();
  platform::ErrorPtr error;
  t.video(1.0, cb, &error);
  ASSERT_FALSE(error) << platform::describeError(error);
  // Texels and buffer contents are meaningful only after the commit and the wait; until then the
  // passes are merely encoded.
  cb->commit();
  cb->waitUntilCompleted();
  ASSERT_FALSE(cb->error()) << platform::describeError(cb->error());
  EXPECT_TRUE(t.step->willRunGTM());
  // The event stands at 2 once the first frame has passed its wait for the white balance.
  EXPECT_EQ(t.step->coordinationEvent()->signaledValue(), 2u);
  const auto params = t.step->workingPostStitchParams();
  ASSERT_TRUE(params);
  for (const ZVTexturePtr& texture : {params->awbThumb(), params->ccDownsampled(), params->gtmBpCompensated(),
                                      params->ccLumaThumb(), params->gtmLutTexture(), params->left3DLutTexture()})
    EXPECT_TRUE(texture && texture->texture());
  EXPECT_TRUE(params->awbParamsBuffer());
  EXPECT_TRUE(params->lumaCoeffsBuffer());
  EXPECT_EQ(t.iq->previousTimeInSeconds(), 1.0);
  // The exposure outputs are the planes halved by the division value.
  EXPECT_EQ(t.step->frontExposureCompensationOutputTexture()->texture()->width(), kLens / 2);
  // Grey lenses, the front brighter: each cube shows its lens ahead of it, opaque.
  const uint8_t* ahead = t.front->row(kFace / 2, 4) + 4 * (kFace / 2);
  // Row 8 plus 8 texels of 4 bytes each, an offset of 32, is just past the middle of face 5. The
  // front cube is read at the same place on face 4, the opposite direction.
  const uint8_t* behind = t.back->row(kFace / 2, 5) + 4 * (kFace / 2);
  EXPECT_EQ(ahead[3], 255);
  EXPECT_EQ(behind[3], 255);
  // Lumas of 200 and 100 went in, but exposure, white balance and tone mapping change the levels,
  // so only their order is checked.
  EXPECT_GT(ahead[1], behind[1]);
  EXPECT_GT(behind[1], 0);
}

// The white balance's cadence follows the media time: statistics on the first frame, none within
// 0.09 s, an update after it, a fresh start past 0.18 s, forwards or backwards.
TEST(ZVRendererStepTwinaraFisheyeToCube, StatisticsAreTakenOnlyWhenTheFrameTimeMovedFarEnough) {
  Twinara t(true);
  struct Frame {
    double time;
    bool statistics;
  };
  // One fixture takes all the frames, so each depends on those before it. 5.05 and 5.09 lie within
  // 0.09 s of 5.0 and take no statistics; 5.2 is 0.2 s past it and does; 5.25 is just 0.05 s later
  // and does not. 4.0 jumps 1.25 s back and does, so the distance counts in both directions.
  for (const Frame f : {Frame{5.0, true}, Frame{5.05, false}, Frame{5.09, false}, Frame{5.2, true}, Frame{5.25, false},
                        Frame{4.0, true}}) {
    // Without this the counts would add up over the frames: the second one would already show four
    // exposure passes instead of two.
    t.bed.device->recording()->clear();
    platform::ErrorPtr error;
    t.video(f.time, t.bed.commandBuffer(), &error);
    ASSERT_FALSE(error) << platform::describeError(error);
    EXPECT_EQ(t.count("awbStatsBuffer blit"), f.statistics ? 1u : 0u) << f.time;
    EXPECT_EQ(t.count("EacStatsImageGeneratorCommandEncoder"), f.statistics ? 1u : 0u) << f.time;
    EXPECT_EQ(t.count("YCbCrExposuerCompensationCommandEncoder"), 2u) << f.time;
    // Every frame has its LUT pair, whether or not it took statistics.
    EXPECT_TRUE(t.step->workingPostStitchParams()->left3DLutTexture()) << f.time;
    EXPECT_EQ(t.fragmentFunctions().size(), 2u) << f.time;
  }
}

// The destination alone does not settle tone mapping. The same step, still bound to a layer,
// leaves it out for video and turns it on for the photo that follows, so the choice is made anew
// for each frame.
TEST(ZVRendererStepTwinaraFisheyeToCube, OnScreenVideoNeverToneMapsButAPhotoDoes) {
  Twinara t(true, ZVRendererDestinationTypeLayer);
  platform::ErrorPtr error;
  t.video(1.0, t.bed.commandBuffer(), &error);
  EXPECT_FALSE(t.step->willRunGTM());
  EXPECT_EQ(t.fragmentFunctions(),
            (std::vector<std::string>{"vertexTransformCubeFace/fragmentShaderFishEyeToCubeIQ8",
                                      "vertexTransformCubeFace/fragmentShaderFishEyeToCubeIQ8"}));
  // The downsampled colour image goes with tone mapping: absent here, present after the photo
  // below. The parameters are fetched from the step again there, since they describe its latest
  // frame.
  EXPECT_FALSE(t.step->workingPostStitchParams()->ccDownsampled());
  t.bed.device->recording()->clear();
  t.photo(2.0, t.bed.commandBuffer(), &error);
  ASSERT_FALSE(error) << platform::describeError(error);
  EXPECT_TRUE(t.step->isPhoto());
  EXPECT_TRUE(t.step->willRunGTM());
  EXPECT_EQ(t.count("RGBExposuerCompensationCommandEncoder"), 2u);
  EXPECT_EQ(t.fragmentFunctions(),
            (std::vector<std::string>{"vertexTransformCubeFace/fragmentShaderFishEyeToCubeIQ8GTM",
                                      "vertexTransformCubeFace/fragmentShaderFishEyeToCubeIQ8GTM"}));
  EXPECT_TRUE(t.step->workingPostStitchParams()->ccDownsampled());
}

TEST(ZVRendererStepTwinaraFisheyeToCube, MissingInputsAndUnknownCalibrationsEncodeNothing) {
  // Each case gets its own fixture, so a refusal cannot leave state behind for the next one.
  struct Case {
    const char* name;
    bool calibrated;
    int which;  // 0 video without a back plane, 1 photo without a back image, 2 complete video
    int64_t code;
  };
  for (const Case c : {Case{"no plane", true, 0, 1}, Case{"no image", true, 1, 2}, Case{"no calibration", false, 2, 5}}) {
    Twinara t(true, ZVRendererDestinationTypePixelBuffer, {}, c.calibrated);
    platform::ErrorPtr error;
    // Both cubes can share the front's descriptor in the incomplete cases, because nothing is
    // expected to be drawn.
    const auto pass = ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(t.front);
    // The one luma plane stands in for both lenses, which leaves the back chroma as the sole
    // missing input in case 0.
    const auto [y, cbcr] = t.planes(kLens, 1);
    if (c.which == 0)
      t.step->startWithTextureYFront(y, cbcr, y, nullptr, t.imageParams, pass, pass, t.textureState, t.optionsState,
                                     t.iq, t.bed.commandBuffer(), &error);
    else if (c.which == 1)
      t.step->startWithTextureRGBFront(t.rgb(1, 1, 1), nullptr, t.imageParams, pass, pass, t.textureState,
                                       t.optionsState, t.iq, t.bed.commandBuffer(), &error);
    else
      t.video(1.0, t.bed.commandBuffer(), &error);
    ASSERT_TRUE(error) << c.name;
    EXPECT_TRUE(error->is(kZVRendererStepTwinaraFisheyeToCubeErrorDomain, c.code)) << c.name;
    // The refusal has to come before the first pass; a late one would leave half a frame in the
    // caller's command buffer.
    EXPECT_TRUE(t.bed.passes().empty()) << c.name;
    // Without an error out-parameter the frame is refused all the same.
    t.video(1.0, t.bed.commandBuffer(), nullptr);
  }
}

// White balance off: no statistics, yet the cubes get the identity record and the neutral LUT
// pair (A and D50, all weight on D50) rather than zeros, which would draw them black.
TEST(ZVRendererStepTwinaraFisheyeToCube, WithoutWhiteBalanceTheCubesGetTheNeutralRecordAndLuts) {
  Twinara t(false, ZVRendererDestinationTypePixelBuffer, options({{kZVRendererIQPartAKey, false}}));
  auto cb = t.bed.commandBuffer();
  platform::ErrorPtr error;
  t.photo(1.0, cb, &error);
  ASSERT_FALSE(error) << platform::describeError(error);
  cb->commit();
  cb->waitUntilCompleted();
  ASSERT_FALSE(cb->error()) << platform::describeError(cb->error());
  // With no white balance to compute there is nothing for the GPU to wait for, so no event is
  // made.
  EXPECT_FALSE(t.step->coordinationEvent());
  EXPECT_FALSE(t.step->eacStatsEstimationOutputTexture());
  const auto params = t.step->workingPostStitchParams();
  // Pointer equality: the parameters refer to the image-quality state's own LUT textures, not to
  // copies of them.
  EXPECT_EQ(params->left3DLutTexture(), t.iq->IQLutTextures()->lutATexture());
  EXPECT_EQ(params->right3DLutTexture(), t.iq->IQLutTextures()->lutD50Texture());
  ZVAWBAndColorCorrection record;
  std::memcpy(&record, params->awbParamsBuffer()->contents(), sizeof record);
  EXPECT_EQ(record.rgbScales[0], 1.0f);
  EXPECT_EQ(record.colorMatrix[0], 1.0f);
  // With columns four floats wide, index 5 is 4 + 1, the second entry of the diagonal.
  EXPECT_EQ(record.colorMatrix[5], 1.0f);
  const uint8_t* ahead = t.front->row(kFace / 2, 4) + 4 * (kFace / 2);
  EXPECT_GT(ahead[0], ahead[2]) << "the front lens's red comes through";
  // The front image's red is 200 on input. The loose bound allows for exposure and tone mapping
  // but fails for a black or nearly black cube.
  EXPECT_GT(ahead[0], 100);
}

// The step goes while the GPU waits for the white balance: the listener still lets it go on.
TEST(ZVRendererStepTwinaraFisheyeToCube, AReleasedStepStillLetsTheCommandBufferComplete) {
  Twinara t(false);
  auto cb = t.bed.commandBuffer();
  platform::ErrorPtr error;
  t.video(1.0, cb, &error);
  ASSERT_FALSE(error);
  // Taken before the step goes, so the event can still be read after the step's own reference is
  // gone.
  const auto event = t.step->coordinationEvent();
  // The release falls between encoding and commit, so the GPU reaches its wait when the fixture no
  // longer holds the step.
  t.step.reset();
  cb->commit();
  cb->waitUntilCompleted();
  // The same value as with a living step shows that the wait was answered.
  EXPECT_EQ(event->signaledValue(), 2u);
}

// The exposure outputs follow the input's size from frame to frame, and free() gives them back.
TEST(ZVRendererStepTwinaraFisheyeToCube, ExposureOutputsAreTakenAtEachFramesSize) {
  Twinara t(true);
  platform::ErrorPtr error;
  t.video(1.0, t.bed.commandBuffer(), &error, 64);
  // Holding this reference keeps the texture alive, so an equal pointer in the next check means
  // the same texture and not a new one at a reused address.
  const auto first = t.step->frontExposureCompensationOutputTexture();
  t.video(1.01, t.bed.commandBuffer(), &error, 64);
  EXPECT_EQ(t.step->frontExposureCompensationOutputTexture(), first) << "kept while the size holds";
  // A side of 32 halved by the division value gives the 16 expected below.
  t.video(1.02, t.bed.commandBuffer(), &error, 32);
  ASSERT_TRUE(t.step->frontExposureCompensationOutputTexture());
  EXPECT_EQ(t.step->frontExposureCompensationOutputTexture()->texture()->width(), 16u);
  t.step->free();
  EXPECT_FALSE(t.step->frontExposureCompensationOutputTexture());
  EXPECT_FALSE(t.step->backExposureCompensationOutputTexture());
  EXPECT_FALSE(t.step->eacStatsEstimationOutputTexture());
}

// While the warp file is written the warp step hands back no texture: the frame ends there,
// without an error and without exposure, statistics or cube passes.
TEST(ZVRendererStepTwinaraFisheyeToCube, WritingTheWarpFileEndsTheFrameAfterTheWarpStep) {
  Twinara t(true, ZVRendererDestinationTypeWarpFile);
  // No switches were passed, so the destination by itself turns the warp on.
  ASSERT_TRUE(t.optionsState->warpEnabled());
  t.step->setWarpSerializer(ZVWarpSerializer::initWithStartingOffest({}));
  platform::ErrorPtr error;
  t.video(1.0, t.bed.commandBuffer(), &error);
  // The missing error tells this intended early end from a failure, which would also leave the
  // cubes undrawn.
  EXPECT_FALSE(error) << platform::describeError(error);
  ASSERT_TRUE(t.step->warpStep());
  EXPECT_EQ(t.step->warpStep()->lensCalibration().version, 1) << "read from the renderer's calibration";
  EXPECT_EQ(t.count("YCbCrExposuerCompensationCommandEncoder"), 0u);
  EXPECT_TRUE(t.fragmentFunctions().empty());

  // A reading warp file without a frame index: error 3, no cube passes.
  auto reading = ZVWarpSerializer::initWithStartingOffest({});
  reading->setReadMode(true);
  t.step->setWarpSerializer(reading);
  t.bed.device->recording()->clear();
  t.video(2.0, t.bed.commandBuffer(), &error);
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->is(kZVRendererStepTwinaraFisheyeToCubeErrorDomain, 3));
  EXPECT_TRUE(t.fragmentFunctions().empty());
  // With the index the stored seam warps both cube passes.
  t.step->setWarpFileFrameIndex(0);
  // The error of the refused frame is still in the variable; clearing it makes the next check
  // speak for this frame alone.
  error = nullptr;
  t.bed.device->recording()->clear();
  t.video(3.0, t.bed.commandBuffer(), &error);
  EXPECT_FALSE(error) << platform::describeError(error);
  // The Warp suffix on both pipelines shows that the warp step handed back a texture this time and
  // that both lenses use it.
  EXPECT_EQ(t.fragmentFunctions(),
            (std::vector<std::string>{"vertexTransformCubeFace/fragmentShaderFishEyeToCubeIQ8GTMWarp",
                                      "vertexTransformCubeFace/fragmentShaderFishEyeToCubeIQ8GTMWarp"}));
}

}  // namespace
