// The webcam road on the manual clock: '2vuy' frames in through the live asset provider, the
// Sobel edge image of each out through the delegate, one per tick.
#include "OmniraKit/Renderer/WebCamRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

#include "OmniraKit/Renderer/ZVRendererPipeline.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/media/VideoFormatDescription.h"

namespace {

using platform::media::PixelBuffer;
using platform::media::PixelBufferPtr;
using platform::media::SampleBufferPtr;

constexpr int kWidth = 16;
constexpr int kHeight = 8;

// Luma 235 (white) inside a rectangle and on one lone pixel, 16 (black) elsewhere; neutral
// chroma, so the picture is exactly black and white after conversion.
bool white(int x, int y) { return (x >= 4 && x < 10 && y >= 2 && y < 6) || (x == 13 && y == 1); }

SampleBufferPtr frame(int width, int height, bool blank = false) {
  platform::media::PixelBufferAttributes attributes;
  attributes.width = width;
  attributes.height = height;
  PixelBufferPtr image = PixelBuffer::create(attributes);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image->baseAddress() + size_t(y) * image->bytesPerRow();
    for (int x = 0; x < width; x += 2) {
      row[2 * x] = 128;
      row[2 * x + 1] = !blank && white(x, y) ? 235 : 16;
      row[2 * x + 2] = 128;
      row[2 * x + 3] = !blank && white(x + 1, y) ? 235 : 16;
    }
  }
  auto format = platform::media::VideoFormatDescription::createForImageBuffer(*image);
  return platform::media::SampleBuffer::createReadyWithImageBuffer(image, format, {});
}

// The edge image by the textbook definition: the two 3 × 3 Sobel kernels over the picture with
// the edge repeated, the gradient's length rounded, at most 255; the same in B, G and R.
std::vector<uint8_t> goldenSobel() {
  const int kx[3][3] = {{-1, 0, 1}, {-2, 0, 2}, {-1, 0, 1}};
  const int ky[3][3] = {{-1, -2, -1}, {0, 0, 0}, {1, 2, 1}};
  std::vector<uint8_t> out;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      double gx = 0, gy = 0;
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
          const int sx = std::clamp(x + i, 0, kWidth - 1), sy = std::clamp(y + j, 0, kHeight - 1);
          const double v = white(sx, sy) ? 255 : 0;
          gx += kx[j + 1][i + 1] * v;
          gy += ky[j + 1][i + 1] * v;
        }
      const auto m = static_cast<uint8_t>(std::min(255.0, std::floor(std::sqrt(gx * gx + gy * gy) + 0.5)));
      out.insert(out.end(), {m, m, m, 255});
    }
  return out;
}

struct Receiver : ZVWebCamRendererDelegate {
  void renderedPixelBuffer(const PixelBufferPtr& buffer) override {
    std::vector<uint8_t> bytes;
    for (int y = 0; y < buffer->height(); ++y) {
      const uint8_t* row = buffer->baseAddress() + size_t(y) * buffer->bytesPerRow();
      bytes.insert(bytes.end(), row, row + 4 * size_t(buffer->width()));
    }
    // The texture a render-only tick would draw from, as the frame arrives: this frame's own.
    const auto state = manager.lock();
    const bool ready = state && state->readyToPresentRenderTexture() &&
                       state->readyToPresentRenderTexture() == state->inProcessRenderTexture();
    std::lock_guard lock(mutex);
    frames.push_back(std::move(bytes));
    readyOnDelivery.push_back(ready);
  }
  size_t count() {
    std::lock_guard lock(mutex);
    return frames.size();
  }
  std::vector<uint8_t> frameAt(size_t i) {
    std::lock_guard lock(mutex);
    return frames.at(i);
  }
  bool readyWhenDelivered(size_t i) {
    std::lock_guard lock(mutex);
    return readyOnDelivery.at(i);
  }
  std::weak_ptr<ZVRendererStateManager> manager;
  std::mutex mutex;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<bool> readyOnDelivery;
};

class WebCamRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::DispatchQueue::drainMain();
    renderer = WebCamRenderer::initWithAssetProvider(provider, platform::DispatchQueue::main(), clock);
    renderer->setDelegate(receiver);
  }
  void TearDown() override {
    renderer.reset();
    platform::DispatchQueue::drainMain();
  }
  // One timer period on the manual clock, and the tick it queues on the main queue.
  void tick() {
    clock->advance(platform::secondsToDuration(WebCamRenderer::kTickInterval));
    platform::DispatchQueue::drainMain();
  }
  // The pools back to rest: nothing in flight, the last stitched frame ready.
  bool settled() {
    const auto manager = renderer->renderer()->stateManager();
    return manager->inFlightRenderBufferCount() == 0 && manager->inFlightStitchBufferCount() == 0;
  }

  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  std::shared_ptr<ZVLTPAssetProvider> provider = ZVLTPAssetProvider::initWithWidth(kWidth, kHeight);
  std::shared_ptr<Receiver> receiver = std::make_shared<Receiver>();
  std::shared_ptr<WebCamRenderer> renderer;
};

TEST_F(WebCamRendererTest, NothingIsDeliveredBeforeTheFirstFrame) {
  for (int i = 0; i < 5; ++i) tick();
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return settled(); }));
  EXPECT_EQ(receiver->count(), 0u);
  // Each tick tried to stitch and failed: the next one stitches again.
  EXPECT_TRUE(renderer->renderer()->stateManager()->isFirstProcess());
}

TEST_F(WebCamRendererTest, EachTickAfterAFrameDeliversItsSobelImage) {
  provider->updateSampleBuffers({frame(kWidth, kHeight)});
  EXPECT_TRUE(renderer->isNewPixelBuffers());
  tick();
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] {
    return receiver->count() == 1 && renderer->renderer()->stateManager()->readyToPresentRenderTexture() && settled();
  }));
  EXPECT_FALSE(renderer->isNewPixelBuffers());
  const std::vector<uint8_t> golden = goldenSobel();
  EXPECT_EQ(receiver->frameAt(0), golden);

  // No new frame: the last one is rendered again, once per tick.
  for (size_t n = 2; n <= 3; ++n) {
    tick();
    ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return receiver->count() == n && settled(); }));
    EXPECT_EQ(receiver->frameAt(n - 1), golden);
  }
}

// Converted frames reuse their memory once the renderer has let go of them: frames that take
// turns still each come out as their own edge image.
TEST_F(WebCamRendererTest, FramesTakingTurnsEachGiveTheirOwnEdgeImage) {
  const std::vector<uint8_t> golden = goldenSobel();
  std::vector<uint8_t> black(golden.size(), 0);
  for (size_t i = 3; i < black.size(); i += 4) black[i] = 255;
  for (size_t n = 1; n <= 6; ++n) {
    const bool blank = n % 2 == 0;
    provider->updateSampleBuffers({frame(kWidth, kHeight, blank)});
    tick();
    ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return receiver->count() == n && settled(); }));
    EXPECT_EQ(receiver->frameAt(n - 1), blank ? black : golden) << n;
  }
}

// The delegate hears a frame only once its picture is the one to present: a tick that follows at
// once renders that frame again, never the one before it.
TEST_F(WebCamRendererTest, ATickRightAfterADeliveryRendersTheDeliveredFrameAgain) {
  receiver->manager = renderer->renderer()->stateManager();
  const std::vector<uint8_t> golden = goldenSobel();
  std::vector<uint8_t> black(golden.size(), 0);
  for (size_t i = 3; i < black.size(); i += 4) black[i] = 255;
  for (size_t n = 1; n <= 8; n += 2) {
    const bool blank = n % 4 == 1;
    provider->updateSampleBuffers({frame(kWidth, kHeight, blank)});
    tick();
    ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return receiver->count() == n; }));
    tick();
    ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return receiver->count() == n + 1 && settled(); }));
    const std::vector<uint8_t>& expected = blank ? black : golden;
    EXPECT_TRUE(receiver->readyWhenDelivered(n - 1)) << n;
    EXPECT_EQ(receiver->frameAt(n - 1), expected) << n;
    EXPECT_EQ(receiver->frameAt(n), expected) << n;
  }
}

TEST_F(WebCamRendererTest, BatchesOfOtherThanOneFrameAndFramesOfAnotherSizeAreDropped) {
  const std::vector<std::vector<SampleBufferPtr>> dropped = {
      {},
      {nullptr},
      {frame(kWidth, kHeight), frame(kWidth, kHeight)},
      {frame(kWidth + 2, kHeight)},
      {frame(kWidth, kHeight + 2)},
  };
  for (size_t i = 0; i < dropped.size(); ++i) {
    provider->updateSampleBuffers(dropped[i]);
    EXPECT_FALSE(renderer->isNewPixelBuffers()) << i;
    EXPECT_TRUE(renderer->pixelBuffers().empty()) << i;
  }
  provider->updateSampleBuffers({frame(kWidth, kHeight)});
  ASSERT_EQ(renderer->pixelBuffers().size(), 1u);
  const PixelBufferPtr kept = renderer->pixelBuffers().front();
  EXPECT_EQ(kept->pixelFormatType(), platform::media::kPixelFormatType32BGRA);
  // A dropped frame leaves the current one in place.
  provider->updateSampleBuffers({frame(kWidth + 2, kHeight)});
  EXPECT_EQ(renderer->pixelBuffers().front(), kept);
  EXPECT_TRUE(renderer->isNewPixelBuffers());
}

TEST_F(WebCamRendererTest, TheFrameDataHoldsTheLatestFrameAndTakingItClearsTheNewFlag) {
  provider->updateSampleBuffers({frame(kWidth, kHeight)});
  const auto first = renderer->getCurrentFrameData();
  const auto second = renderer->getCurrentFrameData();
  ASSERT_EQ(first->pixelBuffers().size(), 1u);
  EXPECT_EQ(first->pixelBuffers(), second->pixelBuffers());
  EXPECT_EQ(first->expectedNumberOfPixelBuffers(), 1);
  EXPECT_FALSE(renderer->hasNewPixelBuffer());
}

TEST_F(WebCamRendererTest, AFailedRenderGoesBackToThePoolUnseen) {
  const PixelBufferPtr buffer = renderer->createPixelBuffer();
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer->width(), kWidth);
  renderer->doneWithPixelBuffer(buffer, platform::Error::make("test", 1));
  renderer->doneWithPixelBuffer(nullptr, nullptr);
  EXPECT_EQ(receiver->count(), 0u);
  renderer->doneWithPixelBuffer(buffer, nullptr);
  EXPECT_EQ(receiver->count(), 1u);
}

TEST_F(WebCamRendererTest, ReleasingTheRendererStopsItsTicks) {
  provider->updateSampleBuffers({frame(kWidth, kHeight)});
  std::weak_ptr<WebCamRenderer> weak = renderer;
  renderer.reset();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(clock->pendingCount(), 0u);
  clock->advance(std::chrono::seconds(1));
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(receiver->count(), 0u);
}

TEST_F(WebCamRendererTest, AReleasedDelegateStopsReceivingWhileRenderingGoesOn) {
  provider->updateSampleBuffers({frame(kWidth, kHeight)});
  receiver.reset();
  tick();
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return settled(); }));
  EXPECT_TRUE(renderer->renderer()->stateManager()->readyToPresentRenderTexture());
}

}  // namespace
