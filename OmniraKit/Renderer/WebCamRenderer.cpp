/*
 * Turns camera batches into frames a flat-projection ZVRenderer can pull, and hands the rendered
 * results to a delegate. sampleBuffersUpdated() converts a frame and stores it with a "new" flag
 * on the serial queue. On each timer tick render() drives the renderer, which is given this object
 * both as its frame source and, through the destination, as the provider of its output buffers.
 * The renderer, destination and timer handler reach back only through weak pointers, because this
 * object owns all three. Frame state is touched only on the serial queue, and the delegate only
 * under its mutex.
 */
#include "OmniraKit/Renderer/WebCamRenderer.h"

#include "platform/media/PixelTransferSession.h"

namespace {

constexpr int64_t kFlatProjection = 9;

// Writes only the diagonal, so the result is an identity only as long as a default-made matrix
// starts out all zero.
platform::simd_float4x4 identity() {
  platform::simd_float4x4 m;
  for (int i = 0; i < 4; ++i) m.columns[i][i] = 1;
  return m;
}

}  // namespace

std::shared_ptr<WebCamRenderer> WebCamRenderer::initWithAssetProvider(std::shared_ptr<ZVLTPAssetProvider> assetProvider,
                                                                      platform::DispatchQueuePtr tickQueue,
                                                                      std::shared_ptr<platform::Clock> clock,
                                                                      platform::gpu::DevicePtr device) {
  std::shared_ptr<WebCamRenderer> self(new WebCamRenderer());
  self->assetProvider_ = std::move(assetProvider);
  // Without a provider the size is a default-made one, and the pools and the renderer settings
  // below take that same size.
  const platform::Size size = self->assetProvider_ ? self->assetProvider_->assetSize() : platform::Size{};
  if (self->assetProvider_) self->assetProvider_->setDelegate(self);

  self->poolSize_ = size;
  platform::media::PixelBufferAttributes attributes;
  attributes.pixelFormatType = platform::media::kPixelFormatType32BGRA;
  attributes.width = static_cast<int32_t>(size.width);
  attributes.height = static_cast<int32_t>(size.height);
  attributes.metalCompatibility = true;
  // Created before the next flag is set: the output pool must not pick up the Core Animation
  // attribute, which only the pool for incoming frames gets. Format and size are shared by both.
  self->pixelBufferPool_ = platform::media::PixelBufferPool::create(attributes);
  attributes.ioSurfaceCoreAnimationCompatibility = true;
  self->convertedPixelBufferPool_ = platform::media::PixelBufferPool::create(attributes);

  self->pixelBufferSerialQueue_ = platform::DispatchQueue::createSerial("com.pixelBuffer.serialQueue");

  // The timer holds the renderer weakly: releasing the renderer ends its ticks.
  self->timer_ = platform::DispatchTimer::create(tickQueue ? std::move(tickQueue) : platform::DispatchQueue::main(),
                                                 std::move(clock));
  std::weak_ptr<WebCamRenderer> weakSelf = self;
  self->timer_->setHandler([weakSelf] {
    if (const auto strong = weakSelf.lock()) strong->render();
  });
  const auto interval = platform::secondsToDuration(kTickInterval);
  self->timer_->schedule(interval, interval);

  // Held weakly, as in the input bundle below: this object owns the destination and the renderer,
  // so a strong pointer back would form a cycle and the destructor would never run.
  self->destination_ = std::make_shared<ZVRendererPixelBufferDestination>(
      std::weak_ptr<ZVDestinationPixelBufferProvider>(std::static_pointer_cast<ZVDestinationPixelBufferProvider>(self)));
  ZVRendererSettings settings(size, size, ZVRendererOutputProjectionPunch, true, ZVRendererStitchLevelNone, {});
  if (!device) device = platform::gpu::Device::createSystemDefault();
  auto bundle = std::make_shared<ZVRendererInputBundle>(
      std::weak_ptr<ZVPixelBufferProvider>(std::static_pointer_cast<ZVPixelBufferProvider>(self)), nullptr,
      platform::Value(), nullptr, kFlatProjection, false, std::weak_ptr<platform::media::PixelBuffer>());
  self->renderer_ = ZVRenderer::initWithMetalDevice(std::move(device), std::move(bundle), settings, self->destination_);
  // The edge image is the webcam's effect, and only the webcam's.
  if (const auto manager = self->renderer_->stateManager()) manager->setSobelEffect(true);
  // Started last, because render() uses renderer_ without checking it; a tick before the
  // assignment above would dereference null.
  self->timer_->resume();
  return self;
}

WebCamRenderer::~WebCamRenderer() {
  if (timer_) timer_->cancel();
}

// Returns a strong reference taken under the lock. The caller then uses it with the mutex
// released, so a delegate that calls setDelegate() from its callback does not deadlock on this
// non-recursive mutex.
std::shared_ptr<ZVWebCamRendererDelegate> WebCamRenderer::delegate() const {
  std::lock_guard lock(delegateMutex_);
  return delegate_.lock();
}

void WebCamRenderer::setDelegate(std::weak_ptr<ZVWebCamRendererDelegate> delegate) {
  std::lock_guard lock(delegateMutex_);
  delegate_ = std::move(delegate);
}

// The punch is made lazily and without a lock, so direct calls must not overlap with the timer's
// ticks.
void WebCamRenderer::render() {
  if (!rendererPunch_) rendererPunch_ = std::make_unique<ZVRendererPunch>();
  renderer_->renderWithPunchState(rendererPunch_.get());
}

// Yields exactly one BGRA buffer, or an empty vector for a frame to be dropped; the caller needs
// no other error signal.
std::vector<platform::media::PixelBufferPtr> WebCamRenderer::convert(
    const std::vector<platform::media::SampleBufferPtr>& sampleBuffers) const {
  if (sampleBuffers.size() != 1 || !sampleBuffers.front()) return {};
  const platform::media::SampleBufferPtr& sample = sampleBuffers.front();
  const platform::media::PixelBufferPtr& image = sample->imageBuffer();
  if (!image) return {};
  const platform::Size size = assetProvider_->assetSize();
  // A frame of another size would be rendered from whatever the pooled texture held: dropped.
  if (image->width() != static_cast<int32_t>(size.width) || image->height() != static_cast<int32_t>(size.height))
    return {};
  // A described width of 0 counts as unknown and passes. Any other must agree with the image: 1280
  // described against 1920 delivered drops the frame.
  if (const auto& format = sample->formatDescription();
      format && format->dimensions().width != 0 && format->dimensions().width != image->width())
    return {};
  platform::media::PixelBufferPtr converted =
      convertedPixelBufferPool_ ? convertedPixelBufferPool_->createPixelBuffer() : nullptr;
  if (!converted) return {};
  platform::media::PixelTransferSession session;
  if (session.transferImage(image.get(), converted.get()) != platform::media::kPixelTransferNoErr) return {};
  return {std::move(converted)};
}

// Conversion runs on the caller's thread before the queue is entered, so readers wait only for the
// swap. A dropped frame returns early and leaves the previous one in place.
void WebCamRenderer::sampleBuffersUpdated(const std::vector<platform::media::SampleBufferPtr>& sampleBuffers) {
  std::vector<platform::media::PixelBufferPtr> converted = convert(sampleBuffers);
  if (converted.empty()) return;
  // Frame and flag change in one block, so no reader sees the flag raised over an old frame. The
  // reference captures hold because sync returns only after the block has run.
  pixelBufferSerialQueue_->sync([&] {
    pixelBuffers_ = std::move(converted);
    isNewPixelBuffers_ = true;
  });
}

bool WebCamRenderer::hasNewPixelBuffer() { return isNewPixelBuffers(); }

// Must not be called from a block on pixelBufferSerialQueue_: a sync onto the serial queue one is
// already running on deadlocks. The same holds for the other accessors here that use sync.
bool WebCamRenderer::isNewPixelBuffers() {
  bool isNew = false;
  pixelBufferSerialQueue_->sync([&] { isNew = isNewPixelBuffers_; });
  return isNew;
}

std::vector<platform::media::PixelBufferPtr> WebCamRenderer::pixelBuffers() {
  std::vector<platform::media::PixelBufferPtr> buffers;
  pixelBufferSerialQueue_->sync([&] { buffers = pixelBuffers_; });
  return buffers;
}

// Reads the frame and lowers the flag in the same block. In two steps, a frame arriving between
// them would be marked as taken without having been read. Before the first frame the buffer list
// is empty; later calls with nothing new repeat the latest frame.
std::shared_ptr<ZVFrameData> WebCamRenderer::getCurrentFrameData() {
  std::shared_ptr<ZVFrameData> frame;
  pixelBufferSerialQueue_->sync([&] {
    frame = std::make_shared<ZVFrameData>(pixelBuffers_, 1, identity(), std::nullopt, std::nullopt, std::nullopt,
                                          identity(), nullptr);
    isNewPixelBuffers_ = false;
  });
  return frame;
}

platform::media::PixelBufferPtr WebCamRenderer::createPixelBuffer() {
  return pixelBufferPool_ ? pixelBufferPool_->createPixelBuffer() : nullptr;
}

// A failed render reaches the delegate not at all: its buffer simply goes back to the pool.
void WebCamRenderer::doneWithPixelBuffer(const platform::media::PixelBufferPtr& pixelBuffer,
                                         const platform::ErrorPtr& error) {
  if (!pixelBuffer || error) return;
  if (const auto receiver = delegate()) receiver->renderedPixelBuffer(pixelBuffer);
}

platform::Size WebCamRenderer::pixelBufferSize() const {
  return assetProvider_ ? assetProvider_->assetSize() : platform::Size{};
}
