#pragma once
// Live camera frames to rendered webcam frames: each frame the asset provider hands over is
// converted to BGRA and served to a ZVRenderer as a flat source; a repeating 1/30-second timer on
// the given queue (the main queue in programs), kept on a platform::Clock, ticks the renderer,
// whose final render passes the frame through the Sobel edge filter (the webcam's "Sobel"
// effect) into a buffer of this object's pool, handed to the delegate when the GPU is done.
// Until the first frame nothing is delivered; after it, one frame per tick. Frames of another
// size than the provider's, or batches of other than one frame, are dropped. Releasing the
// renderer stops its ticks. Frames arrive on the provider's thread; the latest frame is guarded
// by the serial queue "com.pixelBuffer.serialQueue"; the delegate is called on the final
// render's pixel-buffer queue.
#include <memory>
#include <mutex>
#include <vector>
#include "OmniraKit/AssetProviders/Live/ZVLTPAssetProvider.h"
#include "OmniraKit/Renderer/ZVDestinationPixelBufferProvider.h"
#include "OmniraKit/Renderer/ZVPixelBufferProvider.h"
#include "OmniraKit/Renderer/ZVRenderer.h"
#include "OmniraKit/Renderer/ZVRendererPixelBufferDestination.h"
#include "OmniraKit/Renderer/ZVWebCamRendererDelegate.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchTimer.h"
#include "platform/media/PixelBufferPool.h"

class WebCamRenderer : public ZVLTPAssetProviderDelegate,
                       public ZVPixelBufferProvider,
                       public ZVDestinationPixelBufferProvider,
                       public std::enable_shared_from_this<WebCamRenderer> {
 public:
  // The provider must have the stream's size. Ticks run on `tickQueue` (the main queue when
  // none) on `clock` (Clock::current() when none); `device` is the system's default when none.
  static std::shared_ptr<WebCamRenderer> initWithAssetProvider(std::shared_ptr<ZVLTPAssetProvider> assetProvider,
                                                               platform::DispatchQueuePtr tickQueue = nullptr,
                                                               std::shared_ptr<platform::Clock> clock = nullptr,
                                                               platform::gpu::DevicePtr device = nullptr);
  ~WebCamRenderer() override;

  // The tick interval: 1/30 s as a single-precision value.
  static constexpr double kTickInterval = static_cast<double>(1.0f / 30.0f);

  std::shared_ptr<ZVWebCamRendererDelegate> delegate() const;
  void setDelegate(std::weak_ptr<ZVWebCamRendererDelegate> delegate);

  // One tick: renders with the punch of a simple render (made on the first tick).
  void render();

  // ZVLTPAssetProviderDelegate
  void sampleBuffersUpdated(const std::vector<platform::media::SampleBufferPtr>& sampleBuffers) override;
  // ZVPixelBufferProvider
  bool hasNewPixelBuffer() override;
  std::shared_ptr<ZVFrameData> getCurrentFrameData() override;
  // ZVDestinationPixelBufferProvider
  platform::media::PixelBufferPtr createPixelBuffer() override;
  void doneWithPixelBuffer(const platform::media::PixelBufferPtr& pixelBuffer, const platform::ErrorPtr& error) override;
  platform::Size pixelBufferSize() const override;

  const std::shared_ptr<ZVLTPAssetProvider>& assetProvider() const { return assetProvider_; }
  const std::shared_ptr<ZVRenderer>& renderer() const { return renderer_; }
  const std::shared_ptr<ZVRendererPixelBufferDestination>& destination() const { return destination_; }
  const std::shared_ptr<platform::DispatchTimer>& timer() const { return timer_; }
  const std::shared_ptr<platform::DispatchQueue>& pixelBufferSerialQueue() const { return pixelBufferSerialQueue_; }
  std::vector<platform::media::PixelBufferPtr> pixelBuffers();
  bool isNewPixelBuffers();

 private:
  WebCamRenderer() = default;
  std::vector<platform::media::PixelBufferPtr> convert(const std::vector<platform::media::SampleBufferPtr>& s) const;

  std::shared_ptr<ZVLTPAssetProvider> assetProvider_;
  platform::Size poolSize_;
  std::shared_ptr<platform::media::PixelBufferPool> pixelBufferPool_;
  // The converted incoming frames: reused once the renderer has let go of them, so a live stream
  // allocates (and faults in) no new frame memory.
  std::shared_ptr<platform::media::PixelBufferPool> convertedPixelBufferPool_;
  std::shared_ptr<platform::DispatchQueue> pixelBufferSerialQueue_;
  std::shared_ptr<platform::DispatchTimer> timer_;
  std::shared_ptr<ZVRendererPixelBufferDestination> destination_;
  std::shared_ptr<ZVRenderer> renderer_;
  std::unique_ptr<ZVRendererPunch> rendererPunch_;

  mutable std::mutex delegateMutex_;
  std::weak_ptr<ZVWebCamRendererDelegate> delegate_;
  // Behind pixelBufferSerialQueue_.
  std::vector<platform::media::PixelBufferPtr> pixelBuffers_;
  bool isNewPixelBuffers_ = false;
};
