/*
 * Bridges the decoder's callback to a delegate on another queue. The callback only captures the
 * frame and queues a block; the delegate is looked up when that block runs, so one set or cleared
 * while frames wait applies to them too. Detaching unregisters from the decoder remembered at
 * attach, whatever player it is passed, and blocks already queued still run.
 */
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Outputs/ZVCameraPlayerVideoDataOutput.h"

#include "ZelvoSDK/classes/Camera/Streaming/LTP/VideoDecoder/ZVVideoDecoder.h"

std::shared_ptr<ZVCameraPlayerVideoDataOutput> ZVCameraPlayerVideoDataOutput::create() {
  return std::shared_ptr<ZVCameraPlayerVideoDataOutput>(new ZVCameraPlayerVideoDataOutput());
}

ZVCameraPlayerVideoDataOutput::ZVCameraPlayerVideoDataOutput()
    : processingQueue_(platform::DispatchQueue::createSerial("com.zelvo.sdk.camera.player.video.output")) {}

void ZVCameraPlayerVideoDataOutput::attachToPlayer(ZVCameraPlayerPipeline& player) {
  auto decoder = player.defaultVideoDecoder();
  if (decoder) decoder->attachOutput(shared_from_this());
  std::lock_guard lock(mutex_);
  defaultVideoDecoder_ = decoder;
}

void ZVCameraPlayerVideoDataOutput::detachFromPlayer(ZVCameraPlayerPipeline&) {
  std::shared_ptr<ZVVideoDecoder> decoder;
  {
    // The lock ends before the decoder is called, so mutex_ is not held inside it.
    std::lock_guard lock(mutex_);
    decoder = defaultVideoDecoder_.lock();
    defaultVideoDecoder_.reset();
  }
  if (decoder) decoder->detachOutput(shared_from_this());
}

void ZVCameraPlayerVideoDataOutput::videoDecoder(ZVVideoDecoder&, const platform::media::SampleBufferPtr& sampleBuffer) {
  if (!sampleBuffer) return;
  // The block holds the frame strongly but the output weakly: waiting frames do not keep a
  // released output alive, and are dropped once it is gone.
  std::weak_ptr<ZVCameraPlayerVideoDataOutput> weak = weak_from_this();
  processingQueue_->async([weak, sampleBuffer] {
    auto self = weak.lock();
    if (!self) return;
    if (auto delegate = self->delegate()) delegate->output(*self, sampleBuffer);
  });
}

std::shared_ptr<ZVCameraPlayerVideoDataOutputDelegate> ZVCameraPlayerVideoDataOutput::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void ZVCameraPlayerVideoDataOutput::setDelegate(std::weak_ptr<ZVCameraPlayerVideoDataOutputDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

std::shared_ptr<ZVVideoDecoder> ZVCameraPlayerVideoDataOutput::defaultVideoDecoder() const {
  std::lock_guard lock(mutex_);
  return defaultVideoDecoder_.lock();
}
