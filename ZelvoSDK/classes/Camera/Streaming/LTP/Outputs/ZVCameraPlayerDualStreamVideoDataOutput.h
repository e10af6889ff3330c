#pragma once
// The decoded frames of the two streams, paired by presentation time: attached to the player's
// decoders of programs 1 (primary) and 2 (secondary), it queues each stream's frames and hands
// its delegate every two frames with exactly the same 90 kHz time, primary first. A frame older
// than the other stream's oldest can never be paired and is dropped; a stream whose times jump
// back starts afresh; each queue holds at most sampleBufferLimit frames (30 at first, about one
// second).
//
// Frames arrive on the decoders' threads, retained; queueing, pairing and delivery run on the
// output's serial queue, so delegate calls never overlap. setSampleBufferLimit and
// sampleCountWithStream act on the queues directly, from any thread. Logs go to
// "ZelvoSDK_Stream_Dual_Output".

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/Outputs/ZVCameraPlayerDualStreamVideoDataOutputDelegate.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Outputs/ZVCameraPlayerOutput.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Outputs/ZVDualStreamSampleBufferQueue.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/VideoDecoder/ZVVideoDecoderOutput.h"
#include "platform/dispatch/DispatchQueue.h"

class ZVCameraPlayerDualStreamVideoDataOutput final
    : public ZVCameraPlayerOutput,
      public ZVVideoDecoderOutput,
      public std::enable_shared_from_this<ZVCameraPlayerDualStreamVideoDataOutput> {
 public:
  static constexpr uint64_t kDefaultSampleBufferLimit = 30;
  using Queues = std::array<std::shared_ptr<ZVDualStreamSampleBufferQueue>, 2>;

  static std::shared_ptr<ZVCameraPlayerDualStreamVideoDataOutput> create();

  // Makes the two queues and hooks into the decoders of programs 1 and 2.
  void attachToPlayer(ZVCameraPlayerPipeline& player) override;
  // Unhooks and drops the decoders and the queues.
  void detachFromPlayer(ZVCameraPlayerPipeline& player) override;
  void videoDecoder(ZVVideoDecoder& decoder, const platform::media::SampleBufferPtr& didOutputSampleBuffer) override;

  uint64_t sampleBufferLimit() const;
  // Stores the limit and empties both queues.
  void setSampleBufferLimit(uint64_t limit);
  // Frames waiting in stream 0 (primary) or 1 (secondary); 0 while detached.
  uint64_t sampleCountWithStream(uint64_t stream) const;

  std::shared_ptr<ZVCameraPlayerDualStreamVideoDataOutputDelegate> delegate() const;
  void setDelegate(std::weak_ptr<ZVCameraPlayerDualStreamVideoDataOutputDelegate> delegate);
  const platform::DispatchQueuePtr& processingQueue() const { return processingQueue_; }
  Queues queues() const;
  std::shared_ptr<ZVVideoDecoder> primaryVideoDecoder() const;
  std::shared_ptr<ZVVideoDecoder> secondaryVideoDecoder() const;

 private:
  ZVCameraPlayerDualStreamVideoDataOutput();
  // On the processing queue.
  void process(bool primary, const platform::media::SampleBufferPtr& sampleBuffer);
  void pair(ZVDualStreamSampleBufferQueue& primary, ZVDualStreamSampleBufferQueue& secondary);

  const platform::DispatchQueuePtr processingQueue_;
  mutable std::mutex mutex_;
  std::weak_ptr<ZVCameraPlayerDualStreamVideoDataOutputDelegate> delegate_;
  uint64_t sampleBufferLimit_ = kDefaultSampleBufferLimit;
  Queues queues_;
  std::weak_ptr<ZVVideoDecoder> primaryVideoDecoder_;
  std::weak_ptr<ZVVideoDecoder> secondaryVideoDecoder_;
};
