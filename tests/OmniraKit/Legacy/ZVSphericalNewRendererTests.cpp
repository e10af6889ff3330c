/*
 * Checks the renderer from its punch uniforms to its choice of when to stitch and how it reports
 * failure. A scripted source says whether new pixels are waiting and counts the frames taken,
 * while a state manager supplies the settings and the pool of stitch buffers. Rendering first
 * needs a stitched result, so several tests provoke an error and then look at what is left: the
 * source's frame count, the delegate's list or the buffer the pool hands out next. The punch tests
 * call the uniform builders directly and need no frame.
 */
#include <gtest/gtest.h>

#include <vector>

#include "OmniraKit/AssetProviders/Math/SIMDMath.h"
#include "OmniraKit/Legacy/LegacyTestBed.h"
#include "OmniraKit/Legacy/ZVSphericalNewRenderer.h"
#include "OmniraKit/Renderer/ZVRendererOptionKeys.h"

namespace {

using legacytest::ScriptedSource;

// A scale of 1 on each axis is the identity matrix, the value that counts as no camera rotation.
const platform::simd_float4x4 kIdentity = matrix4x4_scale(1, 1, 1);

// Builds the options dictionary entry by entry; if a key is given twice, the later value wins.
platform::Value optionsWith(std::initializer_list<std::pair<std::string_view, bool>> entries) {
  platform::Value d = platform::Value::dictionary({});
  for (const auto& [key, value] : entries) (*d.dictionaryPtr())[key] = platform::Value(value);
  return d;
}

// Holds a renderer with its scripted surroundings. The manager is not kept as a member, so tests
// reach it through renderer->stateManager(). An offline bed passes no destination to the manager.
struct Bed {
  explicit Bed(uint64_t stitchLevel = 1, const platform::Value& options = {}, bool offline = true)
      : state(legacytest::metalState()), source(std::make_shared<ScriptedSource>()) {
    // `destination` can be used here although it is missing from the initializer list, because
    // default member initializers run before the constructor body.
    auto manager = legacytest::manager(state, source, stitchLevel, options, 0, nullptr,
                                       offline ? nullptr : destination);
    // Empties the stitch queue before the renderer exists, so work queued while the manager was
    // built cannot overlap with a test.
    legacytest::drainStitchQueue(*state);
    renderer = ZVSphericalNewRenderer::initWithStateManager(manager);
  }
  std::shared_ptr<ZVRendererMetalState> state;
  std::shared_ptr<ScriptedSource> source;
  std::shared_ptr<legacytest::NullDestination> destination = std::make_shared<legacytest::NullDestination>();
  std::shared_ptr<ZVSphericalNewRenderer> renderer;
};

// Keeps the reported errors in order, so a test can check both how many arrived and that they are
// the very objects returned to the caller.
struct RecordingDelegate : ZVSphericalRenderErrorDelegate {
  void renderDidNotOccurDueToError(const platform::ErrorPtr& error) override { errors.push_back(error); }
  std::vector<platform::ErrorPtr> errors;
};

// Projections 1 and 2 give a zero range whatever the screen. For projection 0 off full screen,
// code 1 gives 1 by 1 and the other codes tried give 4/3 by 1. On full screen x follows the window
// and y is 1, except for code 3 in a 4/3 window: there x is 16/9 and y is (16/9) / (4/3) = 4/3.
TEST(ZVSphericalNewRenderer, PunchRangeValuesFollowProjectionScreenAndAspectCode) {
  const double W43 = 4.0 / 3.0, W169 = 16.0 / 9.0, W21 = 2.35;
  struct Case {
    uint64_t projection;
    bool fullScreen;
    double window;
    uint64_t code;
    float x, y;
  };
  const Case cases[] = {
      {1, false, W43, 3, 0, 0},
      {2, true, W43, 3, 0, 0},
      {0, false, W43, 2, 4.0f / 3, 1},
      {0, false, W43, 9, 4.0f / 3, 1},
      {0, false, W169, 1, 1, 1},
      {0, true, W43, 3, 16.0f / 9, 4.0f / 3},
      {0, true, W43, 1, 4.0f / 3, 1},
      {0, true, W43, 2, 4.0f / 3, 1},
      {0, true, W43, 9, 4.0f / 3, 1},
      {0, true, W169, 1, 16.0f / 9, 1},
      {0, true, W21, 5, 2.35f, 1},
  };
  Bed bed;
  const auto& manager = bed.renderer->stateManager();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "projection " << c.projection << ", full screen " << c.fullScreen
                                    << ", window " << c.window << ", code " << c.code);
    // One bed serves all the cases, so projection, full screen and window are set again for each.
    manager->updateWithStitchLevel(1, {32, 32}, {64, 36}, c.projection, c.fullScreen, {});
    bed.state->setScreenLandscapeAspectRatio(c.window);
    // Clears the range left by the previous case. The first two cases share code 3, and a range
    // kept for that code could otherwise be reused, as the next test shows.
    manager->setCurrentPunchRangeValues({0, 0});
    const auto punch = bed.renderer->getPunchStateForFOV(1.2f, kIdentity, c.code);
    const PunchUniforms u = punch->punchUniformContainer()->punchUniforms();
    EXPECT_FLOAT_EQ(u.punchRangeValueX, c.x);
    EXPECT_FLOAT_EQ(u.punchRangeValueY, c.y);
    EXPECT_EQ(u.erpOutput, c.projection == 1);
    EXPECT_EQ(u.eacOutput, c.projection == 2);
    EXPECT_FLOAT_EQ(u.fov, 1.2f);
    EXPECT_FALSE(u.nonIdentityCameraRotation);
  }
}

// The cached range is tied to the aspect code and not to the window. Code 3 keeps 16/9 by 4/3
// after the window goes from 4/3 to 2.0, and only the change to code 2 picks up the new window as
// 2.0 by 1.
TEST(ZVSphericalNewRenderer, TheSameAspectCodeReusesTheCachedRangeAfterTheWindowChanges) {
  Bed bed;
  bed.renderer->stateManager()->updateFullScreen(true);
  bed.state->setScreenLandscapeAspectRatio(4.0 / 3.0);
  auto u = bed.renderer->getPunchStateForFOV(1, kIdentity, 3)->punchUniformContainer()->punchUniforms();
  EXPECT_FLOAT_EQ(u.punchRangeValueX, 16.0f / 9);
  bed.state->setScreenLandscapeAspectRatio(2.0);
  u = bed.renderer->getPunchStateForFOV(1, kIdentity, 3)->punchUniformContainer()->punchUniforms();
  EXPECT_FLOAT_EQ(u.punchRangeValueX, 16.0f / 9) << "cached for code 3";
  EXPECT_FLOAT_EQ(u.punchRangeValueY, 4.0f / 3);
  u = bed.renderer->getPunchStateForFOV(1, kIdentity, 2)->punchUniformContainer()->punchUniforms();
  EXPECT_FLOAT_EQ(u.punchRangeValueX, 2.0f) << "another code recomputes";
  EXPECT_FLOAT_EQ(u.punchRangeValueY, 1.0f);
  // The manager now remembers code 2, the code of the latest computed range.
  EXPECT_EQ(bed.renderer->stateManager()->currentPunchAspectRatio(), 2u);
}

TEST(ZVSphericalNewRenderer, RotationFlagAndMotionSamples) {
  Bed bed;
  platform::simd_float4x4 turned = kIdentity;
  // Changes one element in the translation column and leaves the upper 3x3 part alone, so the flag
  // must come from more than the rotation part of the matrix.
  turned.columns[3][0] = 0.5f;
  EXPECT_TRUE(bed.renderer->getPunchStateForFOV(1, turned, 3)->punchUniformContainer()->punchUniforms()
                  .nonIdentityCameraRotation);

  std::vector<MotionBlurPunchSample> samples(40);
  for (size_t i = 0; i < samples.size(); ++i) {
    // The added 0.5 keeps every fov above zero, so a zero in the uniforms can only be a slot that
    // was not filled.
    samples[i].fov = static_cast<float>(i) + 0.5f;
    samples[i].rotation = kIdentity;
  }
  struct Case {
    int32_t requested;
    size_t available;
    int32_t stored;
  };
  // The stored count is the request held between 0 and the smaller of 33 and the samples
  // available: 40 of 40 gives 33, -5 gives 0, and 30 of 10 gives 10.
  for (const Case c : {Case{21, 40, 21}, Case{40, 40, 33}, Case{-5, 40, 0}, Case{30, 10, 10}}) {
    SCOPED_TRACE(c.requested);
    const auto punch = bed.renderer->getPunchStateWithMotionSamples(
        std::span<const MotionBlurPunchSample>(samples.data(), c.available), c.requested, 3);
    // A punch state built from motion samples carries only the motion blur container; the
    // single-view one stays empty.
    ASSERT_FALSE(punch->punchUniformContainer());
    const MotionBlurPunchUniforms u = punch->motionBlurPunchUniformsContainer()->motionBlurPunchUniforms();
    EXPECT_EQ(u.sampleCount, c.stored);
    for (int32_t i = 0; i < c.stored; ++i) EXPECT_EQ(u.fovs[i], samples[i].fov);
    // Skipped when the count is 33, because then no slot is left over to look at.
    if (c.stored < 33) EXPECT_EQ(u.fovs[c.stored], 0.0f) << "slots from the count on are untouched";
    // All the samples hold the identity, yet the flag is set, even with a count of 0. Unlike the
    // single-view form, this one does not depend on the matrices.
    EXPECT_TRUE(u.nonIdentityCameraRotation);
  }
}

TEST(ZVSphericalNewRenderer, RenderingBeforeAnyStitchReportsCode2) {
  Bed onScreen(1, {}, false);
  const auto delegate = std::make_shared<RecordingDelegate>();
  onScreen.renderer->setRenderErrorDelagate(delegate);
  const platform::ErrorPtr error = onScreen.renderer->renderWithFOV(1, kIdentity, 3);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), kZVSphericalRendererErrorDomain);
  EXPECT_EQ(error->code(), 2);
  ASSERT_EQ(delegate->errors.size(), 1u);
  // Compares pointers: the delegate receives the same error object that the caller gets back.
  EXPECT_EQ(delegate->errors[0], error);

  Bed offline;
  EXPECT_FALSE(offline.renderer->hasNewPixelsToProcess());
  const auto result = offline.renderer->renderWithFOV(1, kIdentity, 3);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->code(), 2);
  EXPECT_EQ(offline.source->framesTaken, 0) << "no new pixels: nothing stitched";

  // A pending stitch dump with debug output on stitches the current frame again.
  const auto snapshot = offline.renderer->stateManager()->getRendererState();
  snapshot->setDumpStitchOutput(true);
  // The dump request alone does not count as new pixels; debug output has to be on as well.
  EXPECT_FALSE(offline.renderer->hasNewPixelsToProcess());
  snapshot->setUseDebugOutput(true);
  EXPECT_TRUE(offline.renderer->hasNewPixelsToProcess());
}

// Covers a null source, which must read as nothing to process. The drain at the end lets queued
// stitch work finish before the manager goes away.
TEST(ZVSphericalNewRenderer, WithoutAFrameSourceThereAreNeverNewPixels) {
  const auto manager = legacytest::manager(legacytest::metalState(), nullptr);
  const auto renderer = ZVSphericalNewRenderer::initWithStateManager(manager);
  EXPECT_FALSE(renderer->hasNewPixelsToProcess());
  legacytest::drainStitchQueue(*manager->metalState());
}

// Level 3 writes the warp file and level 4 the nadir file. The source offers serializers of its
// own for both, so the pointer comparisons show that the pass took the renderer's writing ones.
TEST(ZVSphericalNewRenderer, DataFilePassesFillTheWritingSerializersNotTheSources) {
  struct Case {
    uint64_t level;
    platform::Value options;
  };
  for (const Case& c : {Case{3, platform::Value()}, Case{4, platform::Value()}}) {
    SCOPED_TRACE(c.level);
    Bed bed(c.level, c.options);
    bed.source->warp = ZVWarpSerializer::initWithStartingOffest(platform::media::Time::zero());
    bed.source->nadir = ZVNadirSerializer::initWithStartingOffest(platform::media::Time::zero());
    // The frame has an empty list of pixel buffers, so the stitch cannot succeed. The result of
    // the render is dropped because only the set-up of the buffer matters here.
    bed.source->frame = std::make_shared<ZVFrameData>(std::vector<platform::media::PixelBufferPtr>{}, 2, kIdentity,
                                                      std::nullopt, 7, 7, kIdentity, nullptr);
    bed.source->newPixels = true;
    EXPECT_TRUE(bed.renderer->hasNewPixelsToProcess());
    (void)bed.renderer->renderWithFOV(1, kIdentity, 3);
    EXPECT_EQ(bed.source->framesTaken, 1);
    const auto& manager = bed.renderer->stateManager();
    // Takes the buffer back out of the pool after the pass; it still carries the serializers the
    // pass gave it.
    const auto buffer = manager->getRenderBufferForStitch(true, false, nullptr);
    ASSERT_TRUE(buffer) << "the failed pass returned its buffer";
    if (c.level == 3) {
      EXPECT_EQ(buffer->warpSerializer(), bed.renderer->getWritingWarpSerializer());
      EXPECT_FALSE(buffer->nadirSerializer());
    } else {
      EXPECT_EQ(buffer->nadirSerializer(), bed.renderer->getWritingNadirSerializer());
      EXPECT_FALSE(buffer->warpSerializer()) << "warp is off at level 4";
    }
  }
}

// The nadir fix is on and the file is in read mode, but the frame brings no index to look up in
// it, so the stitch must stop with code 4.
TEST(ZVSphericalNewRenderer, ANadirFileWithoutAFrameIndexFailsWithCode4AndFreesTheBuffer) {
  Bed bed(1, optionsWith({{kZVRendererNadirFixKey, true}}));
  auto nadir = ZVNadirSerializer::initWithStartingOffest(platform::media::Time::zero());
  nadir->setReadMode(true);
  bed.source->nadir = nadir;
  bed.source->frame = std::make_shared<ZVFrameData>(std::vector<platform::media::PixelBufferPtr>{}, 2, kIdentity,
                                                    3, std::nullopt, std::nullopt, kIdentity, nullptr);
  // Calls the stitch step directly, so the error checked is the stitch's own.
  const auto error = bed.renderer->pixelFetchAndStitchWithPunchState(std::make_shared<PunchState>());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), kZVSphericalRendererErrorDomain);
  EXPECT_EQ(error->code(), 4);
  // If the early exit kept the buffer, this request would come back empty and later stitches would
  // find the pool busy.
  const auto buffer = bed.renderer->stateManager()->getRenderBufferForStitch(true, false, nullptr);
  ASSERT_TRUE(buffer) << "the next stitch gets the buffer";
  EXPECT_EQ(buffer->stabilizationMatrix(), kIdentity) << "an ERS index stands in for the matrix";
  EXPECT_EQ(buffer->ERSStabilizationArrayIndex(), 3);
}

// Holding one buffer is enough to make the pool busy for the render that follows. The error
// carries the manager's domain, not the renderer's, which shows that it is passed on unchanged.
TEST(ZVSphericalNewRenderer, ABusyStitchPoolIsReportedAndLeavesTheFrameWaiting) {
  Bed bed;
  bed.source->newPixels = true;
  const auto held = bed.renderer->stateManager()->getRenderBufferForStitch(true, false, nullptr);
  ASSERT_TRUE(held);
  const auto error = bed.renderer->renderWithFOV(1, kIdentity, 3);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), kZVRendererStateOldManagerOldErrorDomain);
  EXPECT_EQ(error->code(), 3);
  // The buffer has to be obtained before the frame is taken. In the other order a busy pool would
  // use up the frame, and a later render could not stitch it.
  EXPECT_EQ(bed.source->framesTaken, 0);
  EXPECT_TRUE(bed.source->hasNewPixelBuffer());
}

}  // namespace
