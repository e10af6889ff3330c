// The custom compositor: Y/CbCr frames become BGRA frames of the Y plane's size, one-plane frames
// pass through, a cancel finishes what was queued before it and nothing after, and a render
// context without buffers or a request without its frame is an error, never a silent success.

#include "OmniraKit/Renderer/ZVCustomVideoCompositor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <mutex>
#include <vector>

#include "OmniraKit/Renderer/ZVShaderLibrary.h"
#include "platform/gpu/PixelFormat.h"
#include "platform/gpu/ShaderLibraryRegistry.h"

namespace {

using namespace platform::media;
using Request = AsynchronousVideoCompositionRequest;
using platform::gpu::ShaderLibraryRegistry;

// Full-range BT.601, as the renderer's kernel converts, for a library that lacks it.
void YuvToRgba(const platform::gpu::ArgumentTable& a, const platform::gpu::ComputeRows& rows) {
  auto* y = a.texture(0);
  auto* cbcr = a.texture(1);
  auto* out = a.texture(2);
  // The work arrives as a band of rows, firstRow up to but not including endRow, and is cut off at
  // the output's edge when the dispatched grid is larger than the texture.
  for (uint32_t r = rows.firstRow; r < rows.endRow && r < out->height(); ++r)
    for (uint32_t x = 0; x < rows.width && x < out->width(); ++x) {
      const float l = y->row(r)[x] / 255.0f;
      // One chroma pair serves a 2 × 2 block of pixels: pixel (5, 3) reads chroma row 1 at bytes 4
      // and 5.
      const uint8_t* c = cbcr->row(r / 2) + (x / 2) * 2;
      // Shifts chroma to be signed around zero. A neutral byte of 128 gives 128/255 - 0.5, about
      // 0.002 rather than exactly 0, so grey comes out a fraction off.
      const float cb = c[0] / 255.0f - 0.5f, cr = c[1] / 255.0f - 0.5f;
      platform::gpu::encodePixel(out->pixelFormat(),
                                 {l + 1.402f * cr, l - 0.344136f * cb - 0.714136f * cr, l + 1.772f * cb, 1},
                                 out->row(r) + x * 4);
    }
}

// Looks the name up first, so a kernel already registered is the one under test and this copy is a
// fallback. call_once keeps the fixture, which calls this before each test, from registering
// twice.
void EnsureConversionKernel() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto& registry = ShaderLibraryRegistry::shared();
    if (!registry.function(kZVShaderLibraryBundle, "yuv_to_rgba"))
      registry.registerFunction(kZVShaderLibraryBundle, platform::gpu::Function::kernel("yuv_to_rgba", YuvToRgba));
  });
}

// The track list is the one thing the tests vary; the other answers are fixed.
class Instruction : public VideoCompositionInstruction {
 public:
  explicit Instruction(std::vector<TrackID> tracks) : tracks_(std::move(tracks)) {}
  TimeRange timeRange() const override { return {}; }
  bool enablePostProcessing() const override { return false; }
  bool containsTweening() const override { return true; }
  std::vector<TrackID> requiredSourceTrackIDs() const override { return tracks_; }
  TrackID passthroughTrackID() const override { return kInvalidTrackID; }

 private:
  std::vector<TrackID> tracks_;
};

// The y, cb and cr values go into two-plane formats; for a one-plane format they are ignored and
// the pixels stay as create() left them.
PixelBufferPtr Frame(FourCharCode format, int32_t width, int32_t height, uint8_t y, uint8_t cb, uint8_t cr) {
  PixelBufferAttributes attributes;
  attributes.pixelFormatType = format;
  attributes.width = width;
  attributes.height = height;
  auto buffer = PixelBuffer::create(attributes);
  if (buffer->planeCount() >= 2) {
    // Rows are stepped by bytesPerRow, not by width, because a row may carry padding.
    for (int32_t r = 0; r < buffer->heightOfPlane(0); ++r)
      std::fill_n(buffer->baseAddressOfPlane(0) + r * buffer->bytesPerRowOfPlane(0), buffer->widthOfPlane(0), y);
    for (int32_t r = 0; r < buffer->heightOfPlane(1); ++r)
      for (int32_t x = 0; x < buffer->widthOfPlane(1); ++x) {
        buffer->baseAddressOfPlane(1)[r * buffer->bytesPerRowOfPlane(1) + 2 * x] = cb;
        buffer->baseAddressOfPlane(1)[r * buffer->bytesPerRowOfPlane(1) + 2 * x + 1] = cr;
      }
  }
  return buffer;
}

// Results as they arrive, for the test thread to wait on.
struct Results {
  std::mutex mutex;
  std::vector<std::promise<Request::Result>> promises;
  std::vector<std::future<Request::Result>> futures;

  // The index for get() is the order of these calls. A test reserves room for all its promises
  // before the first call, since growth would move them away from the pointers already handed out.
  // set_value throws on a second call, so a completion may run once.
  Request::Completion completion() {
    std::lock_guard lock(mutex);
    promises.emplace_back();
    futures.push_back(promises.back().get_future());
    auto* promise = &promises.back();
    return [promise](const Request::Result& r) { promise->set_value(r); };
  }
  // Taking a future's value uses it up, so each index can be read once.
  Request::Result get(size_t i) {
    EXPECT_EQ(futures[i].wait_for(std::chrono::seconds(10)), std::future_status::ready) << i;
    return futures[i].get();
  }
};

class ZVCustomVideoCompositorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureConversionKernel();
    compositor = ZVCustomVideoCompositor::initWithDevice(platform::gpu::Device::createSystemDefault());
    ASSERT_TRUE(compositor);
    // The context is as large as the luma plane of the 8 × 6 test frames, and its buffers use the
    // attributes the compositor itself asks for.
    compositor->renderContextChanged(
        VideoCompositionRenderContext::create(8, 6, compositor->requiredPixelBufferAttributesForRenderContext()));
  }
  // The request carries a frame for track 7 alone, while its instruction lists the given track and
  // then 9. The default therefore finds its source although 9 has none; any other track leaves the
  // request without one.
  std::shared_ptr<Request> MakeRequest(PixelBufferPtr frame, Request::Completion completion, TrackID track = 7) {
    return Request::create(Time::make(0, 600), std::make_shared<Instruction>(std::vector<TrackID>{track, 9}), nullptr,
                           {{7, std::move(frame)}}, std::move(completion));
  }

  std::shared_ptr<ZVCustomVideoCompositor> compositor;
  // Reserved up front: completions hold pointers into it.
  Results results;
};

TEST_F(ZVCustomVideoCompositorTest, AttributesSayWhatGoesInAndOut) {
  EXPECT_EQ(compositor->sourcePixelBufferAttributes().pixelFormatType, kPixelFormatType420YpCbCr8BiPlanarFullRange);
  EXPECT_TRUE(compositor->sourcePixelBufferAttributes().metalCompatibility);
  EXPECT_EQ(compositor->requiredPixelBufferAttributesForRenderContext().pixelFormatType, kPixelFormatType32BGRA);
  EXPECT_FALSE(ZVCustomVideoCompositor::initWithDevice(nullptr));
}

TEST_F(ZVCustomVideoCompositorTest, ConvertsToBGRAOfTheYPlaneSize) {
  results.promises.reserve(4);
  struct Case {
    uint8_t y, cb, cr;
    uint8_t b, g, r;
  } cases[] = {{128, 128, 128, 128, 128, 128}, {200, 128, 228, 200, 128, 255}, {60, 228, 128, 237, 26, 60}};
  for (const Case& c : cases) {
    const size_t i = results.futures.size();
    compositor->startVideoCompositionRequest(
        MakeRequest(Frame(kPixelFormatType420YpCbCr8BiPlanarFullRange, 8, 6, c.y, c.cb, c.cr), results.completion()));
    const auto result = results.get(i);
    ASSERT_EQ(result.outcome, Request::Outcome::Frame) << int(c.y);
    ASSERT_TRUE(result.frame);
    EXPECT_EQ(result.frame->pixelFormatType(), kPixelFormatType32BGRA);
    EXPECT_EQ(result.frame->width(), 8);
    EXPECT_EQ(result.frame->height(), 6);
    // Row 5, column 7 is the last pixel of an 8 × 6 frame, so a conversion that stopped short
    // would show here.
    const uint8_t* p = result.frame->baseAddress() + 5 * result.frame->bytesPerRow() + 7 * 4;
    EXPECT_NEAR(p[0], c.b, 2) << int(c.y);
    EXPECT_NEAR(p[1], c.g, 2) << int(c.y);
    EXPECT_NEAR(p[2], c.r, 2) << int(c.y);
    EXPECT_EQ(p[3], 255);
  }
}

TEST_F(ZVCustomVideoCompositorTest, OnePlaneFramePassesThrough) {
  results.promises.reserve(1);
  const auto bgra = Frame(kPixelFormatType32BGRA, 4, 4, 0, 0, 0);
  compositor->startVideoCompositionRequest(MakeRequest(bgra, results.completion()));
  const auto result = results.get(0);
  EXPECT_EQ(result.outcome, Request::Outcome::Frame);
  // The very same buffer, not a copy, and still 4 × 4 although the context is 8 × 6.
  EXPECT_EQ(result.frame, bgra);
}

TEST_F(ZVCustomVideoCompositorTest, NoBufferOrNoSourceFrameIsAnError) {
  results.promises.reserve(3);
  // A context whose pool cannot make buffers.
  compositor->renderContextChanged(
      VideoCompositionRenderContext::create(0, 0, compositor->requiredPixelBufferAttributesForRenderContext()));
  compositor->startVideoCompositionRequest(
      MakeRequest(Frame(kPixelFormatType420YpCbCr8BiPlanarFullRange, 8, 6, 1, 2, 3), results.completion()));
  auto result = results.get(0);
  ASSERT_EQ(result.outcome, Request::Outcome::Error);
  ASSERT_TRUE(result.error);
  EXPECT_EQ(result.error->domain(), kZVCustomVideoCompositorErrorDomain);
  EXPECT_EQ(result.error->code(), kZVCustomVideoCompositorNoOutputBuffer);

  // No context at all must give the same error as a context that yields no buffer.
  compositor->renderContextChanged(nullptr);
  compositor->startVideoCompositionRequest(
      MakeRequest(Frame(kPixelFormatType420YpCbCr8BiPlanarFullRange, 8, 6, 1, 2, 3), results.completion()));
  EXPECT_EQ(results.get(1).error->code(), kZVCustomVideoCompositorNoOutputBuffer);

  // The instruction names a track the request has no frame of.
  compositor->startVideoCompositionRequest(
      MakeRequest(Frame(kPixelFormatType420YpCbCr8BiPlanarFullRange, 8, 6, 1, 2, 3), results.completion(), 3));
  // The null context is still in place, so this code also shows that a missing source is reported
  // ahead of a missing output buffer.
  result = results.get(2);
  ASSERT_EQ(result.outcome, Request::Outcome::Error);
  EXPECT_EQ(result.error->code(), kZVCustomVideoCompositorNoSourceFrame);
}

TEST_F(ZVCustomVideoCompositorTest, CancelFinishesWhatWasQueuedBeforeIt) {
  results.promises.reserve(4);
  // The first request's completion holds the rendering queue until the others are queued.
  std::promise<void> release;
  // Shared because the completion lambda must be copyable, which a plain std::future is not.
  auto held = release.get_future().share();
  auto first = results.completion();
  compositor->startVideoCompositionRequest(MakeRequest(Frame(kPixelFormatType420YpCbCr8BiPlanarFullRange, 8, 6, 128, 128, 128),
                                                       [first, held](const Request::Result& r) {
                                                         // Blocks inside the completion, so nothing queued
                                                         // behind this request can run until the release.
                                                         held.wait();
                                                         first(r);
                                                       }));
  for (int i = 0; i < 2; ++i)
    compositor->startVideoCompositionRequest(
        MakeRequest(Frame(kPixelFormatType420YpCbCr8BiPlanarFullRange, 8, 6, 128, 128, 128), results.completion()));
  // The flag goes up at once, while the task that clears it waits in the queue behind the two
  // requests above. That is why the flag can be checked below without a race.
  compositor->cancelAllPendingVideoCompositionRequests();
  EXPECT_TRUE(compositor->shouldCancelAllRequests());
  compositor->startVideoCompositionRequest(
      MakeRequest(Frame(kPixelFormatType420YpCbCr8BiPlanarFullRange, 8, 6, 128, 128, 128), results.completion()));
  // Released after the last request is queued, so the order is fixed: two requests to cancel, the
  // clearing task, then one to render.
  release.set_value();

  EXPECT_EQ(results.get(1).outcome, Request::Outcome::Cancelled);
  EXPECT_EQ(results.get(2).outcome, Request::Outcome::Cancelled);
  // Queued after the clearing task: it renders.
  EXPECT_EQ(results.get(3).outcome, Request::Outcome::Frame);
  // Result 3 has arrived, and its request ran after the clearing task, so the flag must be down.
  EXPECT_FALSE(compositor->shouldCancelAllRequests());
  // The outcome is left unchecked because the first request may have started before or after the
  // cancel. Waiting still matters: its completion writes to a promise owned by the fixture.
  results.get(0);
}

// The first finish wins and later ones of any kind are ignored. The count is read without waiting,
// so the completion has to run inside the finishing call.
TEST(AsynchronousVideoCompositionRequest, FinishesOnce) {
  int calls = 0;
  Request::Outcome last{};
  auto request = Request::create(Time::make(1, 30), nullptr, nullptr, {}, [&](const Request::Result& r) {
    ++calls;
    last = r.outcome;
  });
  EXPECT_FALSE(request->sourceFrameByTrackID(1));
  request->finishCancelledRequest();
  request->finishWithComposedVideoFrame(nullptr);
  request->finishWithError(nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(last, Request::Outcome::Cancelled);
  EXPECT_TRUE(request->isFinished());
}

}  // namespace
