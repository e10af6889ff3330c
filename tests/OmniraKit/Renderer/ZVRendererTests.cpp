// The renderer as its clients drive it: the tick decision per destination, the pipeline pools,
// the punch uniforms, the pixel-buffer hand-back and the pipeline states by output projection,
// over the CPU device with a fake frame source and a fake buffer owner.
#include "OmniraKit/Renderer/ZVRenderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "OmniraKit/Renderer/Steps/ZVRendererStepRender.h"
#include "OmniraKit/Renderer/ZVRendererInputPrepGenerate.h"
#include "OmniraKit/Renderer/ZVRendererOptionKeys.h"
#include "OmniraKit/Renderer/ZVRendererPipeline.h"
#include "OmniraKit/Renderer/ZVRendererPixelBufferDestination.h"
#include "OmniraKit/Renderer/ZVRendererWarpFileDestination.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/gpu/CommandQueue.h"
#include "platform/media/PixelBufferPool.h"

namespace {

using platform::media::PixelBufferPtr;

// One edge length serves for the source frame, the working size and the output buffers, so by
// default no size check gets in the way and a test that wants a mismatch has to make one.
constexpr int kSize = 8;

// An opaque picture whose every byte tells its place.
PixelBufferPtr bgra(int width, int height) {
  platform::media::PixelBufferAttributes a;
  a.pixelFormatType = platform::media::kPixelFormatType32BGRA;
  a.width = width;
  a.height = height;
  PixelBufferPtr buffer = platform::media::PixelBuffer::create(a);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Rows are reached through bytesPerRow, since a pixel buffer may pad its rows beyond 4 *
      // width bytes.
      uint8_t* p = buffer->baseAddress() + size_t(y) * buffer->bytesPerRow() + 4 * size_t(x);
      // The widest picture made here has 10 columns, so x * 16 reaches 144 and still fits a byte.
      // Pixel (3, 2) becomes 48, 32, 5, 255.
      p[0] = uint8_t(x * 16);
      p[1] = uint8_t(y * 16);
      p[2] = uint8_t(x + y);
      p[3] = 255;
    }
  return buffer;
}

platform::simd_float4x4 identity() {
  platform::simd_float4x4 m;
  // Only the diagonal is written, so the other twelve elements rely on the matrix starting out as
  // zeros.
  for (int i = 0; i < 4; ++i) m.columns[i][i] = 1;
  return m;
}

// A flat source with one BGRA frame of the working size, and the owner of the output buffers.
struct FakeSource : ZVPixelBufferProvider, ZVDestinationPixelBufferProvider {
  // Asking consumes the flag: after a test sets it, one call answers true and the following ones
  // false until it is set again. That is how a test offers exactly one new frame.
  bool hasNewPixelBuffer() override { return hasNew.exchange(false); }
  std::shared_ptr<ZVFrameData> getCurrentFrameData() override {
    ++frameRequests;
    // The frame data is built on each call from whatever frame holds at that moment, so a test may
    // swap the picture, or set it to null, before it starts a tick.
    return std::make_shared<ZVFrameData>(std::vector<PixelBufferPtr>{frame}, 1, identity(), std::nullopt, std::nullopt,
                                         std::nullopt, identity(), nullptr);
  }
  PixelBufferPtr createPixelBuffer() override {
    // Counts the buffers lent out; waitSettled compares this with the number that came back.
    ++buffersTaken;
    return bgra(kSize, kSize);
  }
  void doneWithPixelBuffer(const PixelBufferPtr& buffer, const platform::ErrorPtr& error) override {
    // The hand-back can arrive on another queue while the test's thread reads the count, so both
    // sides take the mutex.
    std::lock_guard lock(mutex);
    returned.push_back({buffer, error});
  }
  platform::Size pixelBufferSize() const override { return {kSize, kSize}; }
  size_t returnedCount() {
    std::lock_guard lock(mutex);
    return returned.size();
  }

  // These are atomics because an on-screen tick stitches in the background, so the source can be
  // asked from another thread than the one that sets or reads them.
  std::atomic<bool> hasNew{false};
  std::atomic<int> frameRequests{0}, buffersTaken{0};
  PixelBufferPtr frame = bgra(kSize, kSize);
  std::mutex mutex;
  // Kept in order of arrival, each buffer with its error, which is null when the pass succeeded.
  // Tests index it directly, so they first wait until nothing more is due.
  std::vector<std::pair<PixelBufferPtr, platform::ErrorPtr>> returned;
};

// Puts a real renderer between the fake source and a destination. Without a destination argument
// the source plays both parts: it delivers the frames and owns the output buffers. Source
// projection 9 is used for the flat picture and 4 for the equirectangular one, which takes the
// path through the cube.
struct Bed {
  // The body can already use source although it is declared further down, because default member
  // initialisers run before the constructor's body.
  explicit Bed(std::shared_ptr<ZVRendererDestination> destination = nullptr, uint64_t outputProjection = 0,
               int64_t sourceProjection = 9, platform::Size working = {kSize, kSize}) {
    if (!destination)
      destination = std::make_shared<ZVRendererPixelBufferDestination>(
          std::static_pointer_cast<ZVDestinationPixelBufferProvider>(source));
    auto bundle = std::make_shared<ZVRendererInputBundle>(std::static_pointer_cast<ZVPixelBufferProvider>(source),
                                                          nullptr, platform::Value(), nullptr, sourceProjection, false,
                                                          std::weak_ptr<platform::media::PixelBuffer>());
    renderer = ZVRenderer::initWithMetalDevice(
        platform::gpu::Device::createSystemDefault(), bundle,
        ZVRendererSettings(working, working, outputProjection, false, 0, {}), destination);
    manager = renderer->stateManager();
  }
  bool settled() const { return manager->inFlightRenderBufferCount() == 0 && manager->inFlightStitchBufferCount() == 0; }
  // Nothing in flight and every buffer taken given back (the hand-back comes on its own queue).
  bool waitSettled() const {
    return platform::DispatchQueue::runMainUntil(
        [&] { return settled() && int(source->returnedCount()) == source->buffersTaken; });
  }

  // The input bundle takes its pixel buffer provider as a weak pointer, so this member is what
  // keeps the source alive while the renderer works. Declared first, it is also released last.
  std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
  std::shared_ptr<ZVRenderer> renderer;
  std::shared_ptr<ZVRendererStateManager> manager;
};

// A full-range Y/CbCr equirectangular picture, grey 40 in its west half and 200 in its east half.
PixelBufferPtr halvesPicture() {
  platform::media::PixelBufferAttributes a;
  a.pixelFormatType = platform::media::kPixelFormatType420YpCbCr8BiPlanarFullRange;
  a.width = kSize;
  a.height = kSize;
  PixelBufferPtr frame = platform::media::PixelBuffer::create(a);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      frame->baseAddressOfPlane(0)[y * frame->bytesPerRowOfPlane(0) + x] = x < kSize / 2 ? 40 : 200;
  // In this format the chroma plane has half the rows, and each row holds interleaved Cb and Cr
  // pairs: 4 rows of 8 bytes for the 8x8 picture. The value 128 is neutral chroma, so the
  // full-range luma values 40 and 200 come out as greys of the same value.
  for (int y = 0; y < kSize / 2; ++y)
    std::memset(frame->baseAddressOfPlane(1) + y * frame->bytesPerRowOfPlane(1), 128, kSize);
  return frame;
}

// A null error gives false, so expecting true also proves that an error was reported.
bool is(const platform::ErrorPtr& e, std::string_view domain, int64_t code) { return e && e->is(domain, code); }

TEST(ZVRenderer, ANewFrameOnAPixelBufferDestinationIsStitchedAndRenderedInOnePass) {
  Bed bed;
  // With the first-process flag cleared, the new frame is the one reason left to stitch, and the
  // second tick is free to render without stitching.
  bed.manager->setFirstProcess(false);
  bed.source->hasNew = true;
  ZVRendererPunch punch;
  EXPECT_FALSE(bed.renderer->renderWithPunchState(&punch));
  ASSERT_TRUE(bed.waitSettled());
  EXPECT_EQ(bed.source->frameRequests, 1);
  EXPECT_EQ(bed.source->buffersTaken, 1);
  ASSERT_EQ(bed.source->returnedCount(), 1u);
  EXPECT_FALSE(bed.source->returned[0].second);
  // The combined pass borrows from the stitch pool alone, so one stitch pipeline is free
  // afterwards and the render pool is still empty. The second tick is a render-only pass, and it
  // puts the first pipeline into the render pool.
  EXPECT_EQ(bed.manager->freeStitchBufferCount(), 1u);
  EXPECT_EQ(bed.manager->freeRenderBufferCount(), 0u);

  // Nothing new: the last frame is rendered again, without asking the source for it.
  EXPECT_FALSE(bed.renderer->renderWithPunchState(&punch));
  ASSERT_TRUE(bed.waitSettled());
  EXPECT_EQ(bed.source->frameRequests, 1);
  EXPECT_EQ(bed.source->buffersTaken, 2);
  EXPECT_EQ(bed.manager->freeRenderBufferCount(), 1u);
  // Without the webcam's effect the destination gets the picture itself, not its edges.
  const PixelBufferPtr out = bed.source->returned.at(1).first;
  // Compared row by row over 4 * kSize bytes, since the two buffers may have different row strides
  // and padding is not part of the picture.
  for (int y = 0; y < kSize; ++y)
    EXPECT_EQ(0, std::memcmp(out->baseAddress() + y * out->bytesPerRow(),
                             bed.source->frame->baseAddress() + y * bed.source->frame->bytesPerRow(), 4 * kSize))
        << "row " << y;
}

TEST(ZVRenderer, AnOnScreenDestinationStitchesInTheBackgroundAndAnswersWithTheRenderOnlyPass) {
  Bed bed(std::make_shared<ZVRendererDestination>(ZVRendererDestinationTypeLayer));
  bed.source->hasNew = true;
  const platform::ErrorPtr error = bed.renderer->renderWithPunchState(nullptr);
  // Nothing stitched had finished yet, so the foreground pass had no texture to render.
  EXPECT_TRUE(is(error, kZVRendererStepRenderErrorDomain, 1)) << platform::describeError(error);
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return bed.source->frameRequests == 1 && bed.settled(); }));
  // The layer destination has no pixel buffer to fill, so the source must not be asked for one, in
  // the foreground or the background.
  EXPECT_EQ(bed.source->buffersTaken, 0);
}

// Counts the completions of a file destination. The counters are atomic because the report may
// come from another thread than the test's.
struct PassCounter : ZVFileDestinationCompletionDelegate {
  void doneWithPassWithError(const platform::ErrorPtr& error) override {
    ++passes;
    if (error) ++failures;
  }
  std::atomic<int> passes{0}, failures{0};
};

TEST(ZVRenderer, AFileDestinationStitchesOnlyAndCannotRender) {
  const auto counter = std::make_shared<PassCounter>();
  Bed bed(std::make_shared<ZVRendererWarpFileDestination>(platform::media::Time(), counter));
  bed.source->hasNew = true;
  EXPECT_FALSE(bed.renderer->renderWithPunchState(nullptr));
  // The pass is reported just after its pipeline is back in the pool.
  ASSERT_TRUE(bed.waitSettled());
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return counter->passes > 0; }));
  EXPECT_EQ(bed.source->frameRequests, 1);
  EXPECT_EQ(counter->passes, 1);
  EXPECT_EQ(counter->failures, 0);
  // The new-frame flag was used up by the first pass, so this tick has nothing to stitch and turns
  // to rendering, which a file destination refuses with code 2.
  const platform::ErrorPtr error = bed.renderer->renderWithPunchState(nullptr);
  EXPECT_TRUE(is(error, kZVRendererPipelineErrorDomain, 2)) << platform::describeError(error);
  EXPECT_EQ(error->localizedDescription(), "Invalid destination for render");
  EXPECT_EQ(bed.manager->freeRenderBufferCount(), 1u) << "the failed pipeline went back to its pool";
}

// A data file's owner starts its next pass from the completion of the last one: the stitch
// pipeline is back in its pool by then.
TEST(ZVRenderer, AFileDestinationsOwnerStartsTheNextPassFromTheCompletion) {
  struct Chain : ZVFileDestinationCompletionDelegate {
    void doneWithPassWithError(const platform::ErrorPtr& error) override {
      if (error) ++failures;
      // The count goes up before the next pass starts, and the fifth completion returns here. The
      // test starts one pass and the completions start four more, which makes the five frame
      // requests expected below.
      if (++passes >= 5) return;
      bed->source->hasNew = true;
      if (bed->renderer->renderWithPunchState(nullptr)) ++refused;
    }
    // A plain pointer set after construction, because the bed needs the chain's destination first.
    // It has to be set before the first render, as the completion uses it without a check.
    Bed* bed = nullptr;
    std::atomic<int> passes{0}, failures{0}, refused{0};
  };
  const auto chain = std::make_shared<Chain>();
  Bed bed(std::make_shared<ZVRendererWarpFileDestination>(platform::media::Time(), chain));
  chain->bed = &bed;
  bed.source->hasNew = true;
  EXPECT_FALSE(bed.renderer->renderWithPunchState(nullptr));
  // A refused pass brings no further completion, so the wait also ends on a refusal and the
  // expectation below can then report it.
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return chain->passes >= 5 || chain->refused > 0; }));
  EXPECT_EQ(chain->refused, 0);
  EXPECT_EQ(chain->failures, 0);
  EXPECT_EQ(bed.source->frameRequests, 5);
  ASSERT_TRUE(bed.waitSettled());
}

// A slow GPU drops ticks: with every render pipeline out, a tick fails at once and takes nothing.
TEST(ZVRenderer, ATickFindingNoFreePipelineIsDroppedAtOnce) {
  Bed bed;
  bed.manager->setFirstProcess(false);
  std::vector<std::shared_ptr<ZVRendererPipeline>> held;
  // Three is the most the render pool lends, so holding these leaves none for the tick. They are
  // kept in a vector so that they can be given back at the end.
  for (int i = 0; i < 3; ++i) held.push_back(bed.manager->getRendererPipelineOfType(ZVRendererPipelineTypeRenderOnly, nullptr));
  const platform::ErrorPtr error = bed.renderer->renderWithPunchState(nullptr);
  EXPECT_TRUE(is(error, kZVRendererStateManagerErrorDomain, 3)) << platform::describeError(error);
  // The pipeline is requested before an output buffer is taken, so a dropped tick leaves the
  // destination's owner with nothing to get back.
  EXPECT_EQ(bed.source->buffersTaken, 0);
  EXPECT_EQ(bed.manager->inFlightRenderBufferCount(), 3u);
  for (const auto& p : held) bed.manager->freeRendererPipeline(p, nullptr);
}

TEST(ZVRendererPunch, SamplesAndAspectCodes) {
  platform::simd_float4x4 a = identity(), b = identity();
  a.columns[0][1] = 2;
  b.columns[1][2] = 3;
  ZVRendererPunch punch;
  // The arguments are the samples, how many of them to use and the aspect code.
  punch.setMotion({{a, 0.5f}, {b, 0.7f}}, 2, 2);
  EXPECT_EQ(punch.punchData().sampleCount, 2);
  punch.setMotion({}, 0, 4);
  EXPECT_EQ(punch.punchData().sampleCount, 0);
  EXPECT_EQ(punch.punchData().fovs[1], 0.7f) << "a count of 0 copies nothing";
  // setFOV fills slot 0 and sets the count to 1. Slot 1 still holds the matrix from the earlier
  // setMotion, so readers must go by sampleCount and not by the array's contents.
  punch.setFOV(0.9f, b, 5);
  EXPECT_EQ(punch.punchData().sampleCount, 1);
  EXPECT_EQ(punch.punchData().fovs[0], 0.9f);
  EXPECT_EQ(punch.punchData().cameraRotations[1], b) << "sample 1 kept";
  EXPECT_EQ(punch.aspectRatio(), 5u);
  std::vector<ZVRendererMotionSample> many(40, {a, 1.0f});
  punch.setMotion(many, 40, 1);
  EXPECT_EQ(punch.punchData().sampleCount, kZVRendererPunchMaxSamples) << "at most 33 are stored";
  // Codes 1 to 6 have fixed ratios, with 3 and 4 sharing 16:9 and 5 and 6 sharing 1.25. Codes
  // outside that range, here 0 and 7, return the fallback passed as the second argument.
  for (const auto [code, ratio] : {std::pair<uint64_t, double>{1, 1.0}, {2, 4.0 / 3.0}, {3, 16.0 / 9.0}, {4, 16.0 / 9.0},
                                   {5, 1.25}, {6, 1.25}, {0, 2.5}, {7, 2.5}})
    EXPECT_EQ(ZVRendererPunch::aspectRatioOfCode(code, 2.5), ratio) << code;
}

TEST(ZVRenderer, AFailedStitchLeavesTheNextTickStitchingAgain) {
  Bed bed;
  bed.source->frame = nullptr;  // the source has no frame yet
  bed.source->hasNew = true;
  const platform::ErrorPtr error = bed.renderer->renderWithPunchState(nullptr);
  EXPECT_TRUE(is(error, kZVRendererInputPrepGenerateErrorDomain, 3)) << platform::describeError(error);
  // The failed pass leaves the first-process flag set, so the next tick stitches even if the
  // source announces nothing new by then.
  EXPECT_TRUE(bed.manager->isFirstProcess());
  EXPECT_TRUE(bed.renderer->needToGenerateNewSourceFrame());
  // The stitch failed before the render part took an output buffer, so there is none to hand back.
  EXPECT_EQ(bed.source->buffersTaken, 0);
}

TEST(ZVRenderer, FlatRGBInputOfAnotherSizeFailsThePassInsteadOfRenderingThePool) {
  Bed bed;
  // The frame is 10x8 while the working size is 8x8. Flat RGB input has to match the working size,
  // and the mismatch is reported by the call itself with code 15.
  bed.source->frame = bgra(kSize + 2, kSize);
  bed.source->hasNew = true;
  const platform::ErrorPtr error = bed.renderer->renderWithPunchState(nullptr);
  EXPECT_TRUE(is(error, kZVRendererInputPrepGenerateErrorDomain, 15)) << platform::describeError(error);
  EXPECT_FALSE(bed.manager->inProcessRenderTexture());
  EXPECT_EQ(bed.source->buffersTaken, 0);
}

// One equirectangular Y/CbCr picture needs no stitching: it is drawn into the cube and exported
// back to an equirectangular picture, the west half dark and the east half light.
TEST(ZVRenderer, AnEquirectangularPictureComesBackThroughTheCube) {
  Bed bed(nullptr, ZVRendererOutputProjectionEquirectangular, 4);
  bed.source->frame = halvesPicture();
  bed.source->hasNew = true;
  EXPECT_FALSE(bed.renderer->renderWithPunchState(nullptr));
  ASSERT_TRUE(bed.waitSettled());
  ASSERT_EQ(bed.source->returnedCount(), 1u);
  ASSERT_FALSE(bed.source->returned[0].second) << platform::describeError(bed.source->returned[0].second);
  const PixelBufferPtr out = bed.source->returned[0].first;
  // Reads the second byte of a pixel, which is green in BGRA; with neutral chroma the three
  // colours are equal, so one channel is enough.
  const auto grey = [&](int x, int y) { return out->baseAddress()[y * out->bytesPerRow() + 4 * x + 1]; };
  // Stays off the top and bottom two rows, near the poles, and reads columns 1 and 6. The greys
  // meet between columns 3 and 4 and again where the picture wraps round, so these columns are not
  // next to a border.
  for (int y = 2; y < kSize - 2; ++y) {
    EXPECT_EQ(grey(1, y), 40) << y;
    EXPECT_EQ(grey(kSize - 2, y), 200) << y;
  }
}

// Two samples, the second turned half way round: the halves trade places, so the mean of the
// two views is the mean of the two halves everywhere.
TEST(ZVRenderer, AMotionBlurredExportIsTheMeanOfItsSamples) {
  for (const uint64_t projection :
       {uint64_t{ZVRendererOutputProjectionEquirectangular}, uint64_t{0}, uint64_t{ZVRendererOutputProjectionEAC}}) {
    Bed bed(nullptr, projection, 4);
    bed.source->frame = halvesPicture();
    bed.source->hasNew = true;
    platform::simd_float4x4 halfTurn = identity();
    // Negating x and z while keeping y is a half turn about the vertical axis, so a view that met
    // the dark half now meets the light one.
    halfTurn.columns[0][0] = -1;
    halfTurn.columns[2][2] = -1;
    ZVRendererPunch punch;
    punch.setMotion({{identity(), 1.2f}, {halfTurn, 1.2f}}, 2, 1);
    EXPECT_FALSE(bed.renderer->renderWithPunchState(&punch));
    ASSERT_TRUE(bed.waitSettled());
    ASSERT_EQ(bed.source->returnedCount(), 1u);
    ASSERT_FALSE(bed.source->returned[0].second) << platform::describeError(bed.source->returned[0].second);
    const PixelBufferPtr out = bed.source->returned[0].first;
    // The expected value is (40 + 200) / 2 = 120. Columns 1, 3 and 6 cover both halves and one
    // place right beside their border, and the same result is required for all three output
    // projections.
    for (int y = 2; y < kSize - 2; ++y)
      for (const int x : {1, kSize / 2 - 1, kSize - 2})
        EXPECT_EQ(out->baseAddress()[y * out->bytesPerRow() + 4 * x + 1], 120) << projection << " " << x << "," << y;
  }
}

TEST(ZVRendererStateManager, PoolsLendAtMostOneStitchAndThreeRenderPipelines) {
  Bed bed;
  const auto& m = bed.manager;
  std::vector<std::shared_ptr<ZVRendererPipeline>> render;
  // The pipelines are kept in the vector because a pipeline counts as in flight until it is passed
  // to freeRendererPipeline.
  for (int i = 0; i < 3; ++i) render.push_back(m->getRendererPipelineOfType(ZVRendererPipelineTypeRenderOnly, nullptr, nullptr));
  platform::ErrorPtr error;
  EXPECT_FALSE(m->getRendererPipelineOfType(ZVRendererPipelineTypeRenderOnly, nullptr, &error));
  EXPECT_TRUE(is(error, kZVRendererStateManagerErrorDomain, 3));
  EXPECT_EQ(error->localizedDescription(), "Objects needed for render buffers not present.");
  EXPECT_EQ(m->inFlightRenderBufferCount(), 3u);
  EXPECT_EQ(m->freeRenderBufferCount(), 0u);

  // This succeeds although the render pool is used up, because a combined pass counts against the
  // stitch pool. That pool lends one pipeline, so the StitchOnly request below fails: both
  // stitching types share it.
  const auto stitch = m->getRendererPipelineOfType(ZVRendererPipelineTypeStitchAndRender, nullptr, nullptr);
  ASSERT_TRUE(stitch);
  // Cleared so that the next check cannot pass on the error left by the render request.
  error = nullptr;
  EXPECT_FALSE(m->getRendererPipelineOfType(ZVRendererPipelineTypeStitchOnly, nullptr, &error));
  EXPECT_TRUE(is(error, kZVRendererStateManagerErrorDomain, 3));

  // Released A then B: the next request takes A.
  m->freeRendererPipeline(render[0], nullptr);
  m->freeRendererPipeline(render[1], nullptr);
  EXPECT_EQ(m->getRendererPipelineOfType(ZVRendererPipelineTypeRenderOnly, nullptr, nullptr), render[0]);
}

// Without a device there are no command queues: every request fails with code 2.
TEST(ZVRendererStateManager, WithoutCommandQueuesNoPipelineIsLent) {
  for (const auto& metalState : {std::shared_ptr<ZVRendererMetalState>(), ZVRendererMetalState::initWithDevice(nullptr)}) {
    const auto manager = ZVRendererStateManager::create(metalState, nullptr, nullptr, nullptr);
    // All three types must fail with code 2. Code 3 would mean a pool that is used up, so the two
    // causes stay distinguishable for the caller.
    for (int64_t type : {0, 1, 2}) {
      platform::ErrorPtr error;
      EXPECT_FALSE(manager->getRendererPipelineOfType(type, nullptr, &error));
      EXPECT_TRUE(is(error, kZVRendererStateManagerErrorDomain, 2)) << type;
      EXPECT_EQ(error->localizedDescription(), "Objects needed for render pipeline not present.");
    }
  }
}

TEST(ZVRendererStateManager, OnlyAFailedStitchingPipelineForcesTheNextStitch) {
  struct Case {
    int64_t type;
    bool withError;
    bool firstProcess;
  };
  // Types 0 and 1 stitch and type 2 only renders. A failed stitch may have left no usable texture,
  // so the next tick has to stitch again; a failed render-only pass leaves the stitched frame as
  // it was.
  for (const Case c : {Case{0, true, true}, Case{1, true, true}, Case{2, true, false}, Case{0, false, false},
                       Case{1, false, false}, Case{2, false, false}}) {
    Bed bed;
    // Cleared before each case, so a true afterwards can only come from freeing the pipeline.
    bed.manager->setFirstProcess(false);
    const auto p = bed.manager->getRendererPipelineOfType(c.type, nullptr, nullptr);
    ASSERT_TRUE(p);
    bed.manager->freeRendererPipeline(p, c.withError ? platform::Error::make("test", 1) : nullptr);
    EXPECT_EQ(bed.manager->isFirstProcess(), c.firstProcess) << c.type << " " << c.withError;
  }
}

TEST(ZVRendererStateManager, SlidersAreHeldToOneByte) {
  struct Case {
    uint64_t given;
    uint16_t stored;
  };
  // 65664 is 65536 + 128, so cutting it to 16 bits before the range check would give 128, a value
  // that looks valid. Expecting 255 shows that the limit is applied to the full 64-bit number. In
  // the same way 256 must become 255 and not wrap to 0.
  for (const Case c : {Case{200, 200}, Case{255, 255}, Case{256, 255}, Case{65664, 255}}) {
    platform::Dictionary options;
    options[kZVColorTempSliderValueKey] = platform::Value(c.given);
    Bed bed;
    bed.manager->updateOptions(platform::Value(options));
    EXPECT_EQ(bed.manager->sliderValues().colorTempSliderValue, c.stored) << c.given;
    // A slider missing from the options reads 128, which shows that setting one slider does not
    // disturb another.
    EXPECT_EQ(bed.manager->sliderValues().tintSliderValue, 128);
  }
}

// A renderer's image-quality chain has its lookup tables filled and all three analysis states.
TEST(ZVRendererStateManager, TheImageQualityStateComesWithItsTablesToneMappingAndSharpening) {
  Bed bed;
  const auto& luts = bed.manager->IQLutTextures();
  ASSERT_TRUE(luts);
  for (const ZVTexturePtr& t : {luts->lutATexture(), luts->lutD50Texture(), luts->lutD78Texture(),
                                luts->toneCurveFlatInverseLutTexture(), luts->toneCurveRGBDirectLutTexture(),
                                luts->toneCurveStaticToneMappingLutTexture()})
    EXPECT_TRUE(t && t->texture());
  EXPECT_EQ(luts->lutATemperature(), 2800);
  EXPECT_EQ(luts->lutD78Temperature(), 7800);
  const auto iq = bed.manager->IQState();
  ASSERT_TRUE(iq);
  EXPECT_EQ(iq->IQLutTextures(), luts);
  EXPECT_TRUE(iq->gtmState());
  EXPECT_TRUE(iq->sharpenState());
  // A slider change makes a new state with the same tables and its own analysis states.
  platform::Dictionary options;
  options[kZVGTMSliderValueKey] = platform::Value(uint64_t{200});
  bed.manager->updateOptions(platform::Value(options));
  const auto next = bed.manager->IQState();
  ASSERT_TRUE(next);
  // iq is still held here, so its address cannot have been reused, and a different pointer really
  // means a new state.
  EXPECT_NE(next, iq);
  EXPECT_EQ(next->IQLutTextures(), luts);
  EXPECT_TRUE(next->gtmState());
  EXPECT_TRUE(next->sharpenState());
}

TEST(ZVRendererStateManager, OutputStatesFollowTheOutputProjectionAndOnlyTheyAreRebuilt) {
  struct Case {
    uint64_t projection;
    const char* spherical;
    const char* motionBlur;
    const char* normal;
  };
  // Projections 1 and 2 differ for spherical input but share the output function for normal input.
  // Projection 3 has no output functions, so its three entries are none.
  for (const Case c : {Case{0, "postRenderFromCube", "postRenderFromCubeMotionBlur", "postRenderFromNormal"},
                       Case{1, "postExportFromCube", "postExportFromCubeMotionBlur", "postExportFromNormal"},
                       Case{2, "postExportEACFromCube", "postExportEACFromCubeMotionBlur", "postExportFromNormal"},
                       Case{3, "none", "none", "none"}}) {
    Bed bed(nullptr, c.projection);
    const auto fragment = [](const platform::gpu::RenderPipelineStatePtr& s) {
      // A missing state and a state without a fragment function both read as none, so the
      // projection 3 row needs no null checks of its own.
      return s && s->fragmentFunction() ? s->fragmentFunction()->name() : std::string("none");
    };
    EXPECT_EQ(fragment(bed.manager->sphericalRenderPipelineState()), c.spherical) << c.projection;
    EXPECT_EQ(fragment(bed.manager->sphericalMotionBlurRenderPipelineState()), c.motionBlur) << c.projection;
    const auto normal = bed.manager->normalRenderPipelineState();
    EXPECT_EQ(fragment(normal), c.normal) << c.projection;
    if (!normal) continue;
    EXPECT_EQ(bed.manager->normalRenderPipelineState(), normal) << "kept";
    const auto blur = bed.manager->gaussian3x3CubePipelineState();
    bed.manager->setFirstProcess(false);
    // Rebuilds the states that draw the output and sets the first-process flag again, so the next
    // tick stitches afresh. The Gaussian cube state does not depend on the output projection and
    // must stay the same object.
    bed.manager->updatePipelineState();
    EXPECT_TRUE(bed.manager->isFirstProcess());
    EXPECT_NE(bed.manager->normalRenderPipelineState(), normal) << "rebuilt";
    EXPECT_EQ(bed.manager->gaussian3x3CubePipelineState(), blur);
  }
}

// An output projection without output functions has no state to draw with: the pass fails its
// command buffer and the buffer goes back with that failure.
TEST(ZVRenderer, AnOutputProjectionWithoutFunctionsFailsThePass) {
  Bed bed(nullptr, 3, 4);
  bed.source->frame = halvesPicture();
  bed.source->hasNew = true;
  EXPECT_FALSE(bed.renderer->renderWithPunchState(nullptr)) << "the failure comes from the GPU work";
  // The call has already returned without an error, so the failure is visible only after the
  // command buffer has ended and the output buffer has come back.
  ASSERT_TRUE(bed.waitSettled());
  ASSERT_EQ(bed.source->returnedCount(), 1u);
  const platform::ErrorPtr& error = bed.source->returned[0].second;
  ASSERT_TRUE(error) << "the buffer goes back with the failed pass";
  EXPECT_NE(platform::describeError(error).find("without a render pipeline"), std::string::npos)
      << platform::describeError(error);
}

// Offsets of the two uniform blocks the punch shaders read.
TEST(ZVRendererStepRender, PunchUniformsAreWrittenAtTheShadersOffsets) {
  Bed bed;
  ZVRendererStepRender step(bed.manager);
  platform::simd_float4x4 rotation = identity();
  // An element outside the diagonal makes the matrix differ from the identity and gives the offset
  // check a value it can recognise.
  rotation.columns[3][0] = 0.5f;
  ZVRendererPunch punch;
  punch.setFOV(1.25f, rotation, 3);
  step.updatePunchState(&punch);
  ASSERT_TRUE(step.punchUniformsBuffer());
  EXPECT_EQ(step.punchUniformsBuffer()->length(), 96u);
  const auto* b = static_cast<const uint8_t*>(step.punchUniformsBuffer()->contents());
  float f;
  std::memcpy(&f, b + 0, 4);
  EXPECT_EQ(f, 1.25f);
  // The matrix starts at byte 16 and is stored column by column, so column 3, row 0 is element 3 *
  // 4 + 0 = 12, at byte 16 + 48 = 64. Its 64 bytes end at 80, where the aspect value follows.
  std::memcpy(&f, b + 16 + 4 * 12, 4);
  EXPECT_EQ(f, 0.5f) << "column 3, row 0";
  std::memcpy(&f, b + 80, 4);
  EXPECT_EQ(f, static_cast<float>(16.0 / 9.0));
  std::memcpy(&f, b + 84, 4);
  EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(b[88], 0);
  EXPECT_EQ(b[89], 0);
  EXPECT_EQ(b[90], 1) << "not the identity";

  std::vector<ZVRendererMotionSample> motion(3);
  // The fields of view are 0.1, 0.2 and 0.3. The float product for the third rounds to exactly
  // 0.3f, which is why an exact comparison works below.
  for (int i = 0; i < 3; ++i) motion[i] = {identity(), 0.1f * float(i + 1)};
  punch.setMotion(motion, 3, 3);
  step.updatePunchState(&punch);
  // With several samples the step fills the motion blur block and drops the single-view buffer
  // made by the previous update, so old values cannot be drawn.
  EXPECT_FALSE(step.punchUniformsBuffer());
  ASSERT_TRUE(step.motionBlurPunchUniformsBuffer());
  const auto* m = static_cast<const uint8_t*>(step.motionBlurPunchUniformsBuffer()->contents());
  EXPECT_EQ(step.motionBlurPunchUniformsBuffer()->length(), 2272u);
  // The fields of view come first at 4 bytes each, so sample 2 is at byte 8. Room for 33 of them
  // takes 132 bytes, and rounding up to a multiple of 16 puts the matrices at 144.
  std::memcpy(&f, m + 8, 4);
  EXPECT_EQ(f, 0.3f);
  // Each matrix takes 64 bytes, so sample 2 starts at 144 + 128 = 272. The 33 matrices end at 144
  // + 2112 = 2256, which is where the sample count is read next.
  std::memcpy(&f, m + 144 + 64 * 2, 4);
  EXPECT_EQ(f, 1.0f) << "sample 2's matrix, element 0";
  int32_t count;
  std::memcpy(&count, m + 2256, 4);
  EXPECT_EQ(count, 3);
  std::memcpy(&f, m + 2260, 4);
  EXPECT_EQ(f, static_cast<float>(16.0 / 9.0));
  std::memcpy(&f, m + 2264, 4);
  EXPECT_EQ(f, 1.0f);
  // The same place as byte 90 of the single-view block, counted from the aspect value: 80 becomes
  // 2260 and 90 becomes 2270. It is 1 here although all three sample matrices are the identity.
  EXPECT_EQ(m[2270], 1);
}

TEST(ZVRendererStepRender, RangeValuesFollowTheAspectCodeAndTheScreen) {
  struct Case {
    bool screenSize;
    double screen;
    uint64_t code;
    float x, y;
  };
  // Without screen size, x is the code's ratio, or the screen's for codes 0 and 7, and y is 1.
  // With it, x is the wider ratio: 16:9 on a 4:3 screen gives x = 1.778 and y = 1.778 / 1.333 =
  // 1.333, while a square on a 1.25 screen gives 1.25 and 1. In the last row 1.7771 is close
  // enough to 16:9 to count as equal, so x is the screen's own value and y stays 1.
  const Case cases[] = {
      {false, 2.0, 3, float(16.0 / 9.0), 1},
      {false, 2.0, 7, 2.0f, 1},
      {false, 1.5, 0, 1.5f, 1},
      {true, 4.0 / 3.0, 3, float(16.0 / 9.0), float((16.0 / 9.0) / (4.0 / 3.0))},
      {true, 1.25, 1, 1.25f, 1.0f},
      {true, 1.7771, 3, 1.7771f, 1},
  };
  for (const Case& c : cases) {
    Bed bed;
    // Both settings have to be in place before updatePunchState, which computes the range values
    // and writes them into the buffer read below.
    bed.manager->optionsState()->updateFullScreen(c.screenSize);
    bed.manager->metalState()->setScreenLandscapeAspectRatio(c.screen);
    ZVRendererStepRender step(bed.manager);
    ZVRendererPunch punch;
    punch.simpleRenderWithAspectRatio(c.code);
    step.updatePunchState(&punch);
    const auto* b = static_cast<const uint8_t*>(step.punchUniformsBuffer()->contents());
    float x, y;
    std::memcpy(&x, b + 80, 4);
    std::memcpy(&y, b + 84, 4);
    EXPECT_FLOAT_EQ(x, c.x) << c.screen << " " << c.code;
    EXPECT_FLOAT_EQ(y, c.y) << c.screen << " " << c.code;
    EXPECT_EQ(b[90], 1) << "a fresh punch's zero matrix is not the identity";
  }
}

// The destination gets every buffer back exactly once: with the error at once on a failed
// check, after the GPU without one, and after a failed GPU pass with its failure.
TEST(ZVRendererStepRender, APixelBufferGoesBackToItsDestinationExactlyOnce) {
  Bed bed;
  bed.manager->setSobelEffect(true);
  const auto queue = bed.manager->metalState()->renderCommandQueue();
  auto step = std::make_shared<ZVRendererStepRender>(bed.manager);
  step->updatePunchState(nullptr);

  // A null input fails the check before any GPU work, and the buffer goes back during the call, so
  // the count below is read without waiting.
  EXPECT_TRUE(is(step->renderTextureToPixelBuffer(nullptr, queue->commandBuffer(), bgra(kSize, kSize)),
                 kZVRendererStepRenderErrorDomain, 1));
  ASSERT_EQ(bed.source->returnedCount(), 1u);
  EXPECT_TRUE(is(bed.source->returned[0].second, kZVRendererStepRenderErrorDomain, 1));

  const auto device = bed.manager->metalState()->device();
  const auto good = device->newTexture(
      platform::gpu::TextureDescriptor::texture2D(platform::gpu::PixelFormat::BGRA8Unorm, kSize, kSize));
  // A single-channel texture passes the checks made by the call, so no error is returned; the
  // failure appears once the command buffer has completed.
  const auto unreadable = device->newTexture(
      platform::gpu::TextureDescriptor::texture2D(platform::gpu::PixelFormat::R8Unorm, kSize, kSize));
  // Each pass is finished before the next one begins, which fixes the order of the hand-backs:
  // entry 1 belongs to the good texture and entry 2 to the unreadable one.
  for (const auto& input : {good, unreadable}) {
    const auto commandBuffer = queue->commandBuffer();
    EXPECT_FALSE(step->renderTextureToPixelBuffer(input, commandBuffer, bgra(kSize, kSize)));
    commandBuffer->commit();
    commandBuffer->waitUntilCompleted();
  }
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return bed.source->returnedCount() >= 3; }));
  // The wait stops as soon as three buffers are back. Draining the main queue lets a second
  // hand-back of the same buffer arrive before the exact count is checked.
  platform::DispatchQueue::drainMain();
  ASSERT_EQ(bed.source->returnedCount(), 3u);
  EXPECT_FALSE(bed.source->returned[1].second) << "rendered";
  EXPECT_TRUE(bed.source->returned[2].second) << "the forced failure is reported with the buffer";
}

}  // namespace
