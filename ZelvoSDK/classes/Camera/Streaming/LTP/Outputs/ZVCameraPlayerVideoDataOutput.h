#pragma once
// The decoded frames of one stream: attached to the player's default decoder, it moves each frame
// (retained, never copied) to its own serial queue and hands it to its delegate there, so delegate
// calls never overlap. Frames the decoder reports without a buffer are ignored. Any thread.

#include <memory>
#include <mutex>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/Outputs/ZVCameraPlayerOutput.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Outputs/ZVCameraPlayerVideoDataOutputDelegate.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/VideoDecoder/ZVVideoDecoderOutput.h"
#include "platform/dispatch/DispatchQueue.h"

class ZVCameraPlayerVideoDataOutput final : public ZVCameraPlayerOutput,
                                            public ZVVideoDecoderOutput,
                                            public std::enable_shared_from_this<ZVCameraPlayerVideoDataOutput> {
 public:
  static std::shared_ptr<ZVCameraPlayerVideoDataOutput> create();

  void attachToPlayer(ZVCameraPlayerPipeline& player) override;
  void detachFromPlayer(ZVCameraPlayerPipeline& player) override;
  void videoDecoder(ZVVideoDecoder& decoder, const platform::media::SampleBufferPtr& didOutputSampleBuffer) override;

  std::shared_ptr<ZVCameraPlayerVideoDataOutputDelegate> delegate() const;
  void setDelegate(std::weak_ptr<ZVCameraPlayerVideoDataOutputDelegate> delegate);
  const platform::DispatchQueuePtr& processingQueue() const { return processingQueue_; }
  std::shared_ptr<ZVVideoDecoder> defaultVideoDecoder() const;

 private:
  ZVCameraPlayerVideoDataOutput();

  const platform::DispatchQueuePtr processingQueue_;
  mutable std::mutex mutex_;
  std::weak_ptr<ZVCameraPlayerVideoDataOutputDelegate> delegate_;
  std::weak_ptr<ZVVideoDecoder> defaultVideoDecoder_;
};
