/*
 * Sorts the frames of two decoders into one queue per stream and delivers those whose presentation
 * times match. A frame enters through videoDecoder on the caller's thread and moves to the serial
 * processing queue, where process stores it, runs pair and then trims both queues. The mutex
 * guards the queue pointers, decoder references, limit and delegate, and is not held while a
 * decoder or the delegate is called. Frames are discarded until attachToPlayer has made the
 * queues.
 */
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Outputs/ZVCameraPlayerDualStreamVideoDataOutput.h"

#include "ZelvoSDK/classes/Camera/Streaming/LTP/VideoDecoder/ZVVideoDecoder.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"

using platform::media::SampleBufferPtr;
using platform::media::Time;

std::shared_ptr<ZVCameraPlayerDualStreamVideoDataOutput> ZVCameraPlayerDualStreamVideoDataOutput::create() {
  // std::make_shared cannot reach the private constructor; shared ownership is still needed,
  // because attaching uses shared_from_this.
  return std::shared_ptr<ZVCameraPlayerDualStreamVideoDataOutput>(new ZVCameraPlayerDualStreamVideoDataOutput());
}

ZVCameraPlayerDualStreamVideoDataOutput::ZVCameraPlayerDualStreamVideoDataOutput()
    : processingQueue_(platform::DispatchQueue::createSerial("com.zelvo.sdk.camera.player.dual.stream.output")) {}

void ZVCameraPlayerDualStreamVideoDataOutput::attachToPlayer(ZVCameraPlayerPipeline& player) {
  auto primary = player.videoDecoderWithProgramNumber(1);
  auto secondary = player.videoDecoderWithProgramNumber(2);
  {
    std::lock_guard lock(mutex_);
    // Queues and decoder references are in place before either decoder is hooked, so the first
    // frame can already be told apart and stored.
    queues_ = {ZVDualStreamSampleBufferQueue::create(), ZVDualStreamSampleBufferQueue::create()};
    primaryVideoDecoder_ = primary;
    secondaryVideoDecoder_ = secondary;
  }
  // Hooked outside the lock, since a frame delivered meanwhile needs mutex_ in videoDecoder. With
  // one decoder missing nothing pairs, and the other's queue just fills to the limit.
  if (primary) primary->attachOutput(shared_from_this());
  if (secondary) secondary->attachOutput(shared_from_this());
}

void ZVCameraPlayerDualStreamVideoDataOutput::detachFromPlayer(ZVCameraPlayerPipeline&) {
  std::shared_ptr<ZVVideoDecoder> primary, secondary;
  {
    std::lock_guard lock(mutex_);
    // Strong references are taken before the members are cleared, because unhooking happens after
    // the lock is released.
    primary = primaryVideoDecoder_.lock();
    secondary = secondaryVideoDecoder_.lock();
    primaryVideoDecoder_.reset();
    secondaryVideoDecoder_.reset();
    // A block that starts after this finds null queues and returns; one already running finishes
    // on its own copies.
    queues_ = {};
  }
  if (primary) primary->detachOutput(shared_from_this());
  if (secondary) secondary->detachOutput(shared_from_this());
}

void ZVCameraPlayerDualStreamVideoDataOutput::videoDecoder(ZVVideoDecoder& decoder, const SampleBufferPtr& sampleBuffer) {
  if (!sampleBuffer) return;
  bool primary = false;
  {
    std::lock_guard lock(mutex_);
    // Only the address is compared, so a frame from any decoder but the primary counts as
    // secondary, even one arriving after a detach, which process discards while the queues are
    // null.
    primary = primaryVideoDecoder_.lock().get() == &decoder;
  }
  std::weak_ptr<ZVCameraPlayerDualStreamVideoDataOutput> weak = weak_from_this();
  // The weak reference keeps waiting blocks from prolonging the output's life, while the captured
  // pointer keeps the frame alive until its turn.
  processingQueue_->async([weak, primary, sampleBuffer] {
    if (auto self = weak.lock()) self->process(primary, sampleBuffer);
  });
}

void ZVCameraPlayerDualStreamVideoDataOutput::process(bool primary, const SampleBufferPtr& sampleBuffer) {
  // This copy keeps both queues alive for the whole call, even if a detach clears the members
  // meanwhile.
  const Queues queues = this->queues();
  if (!queues[0] || !queues[1]) return;
  auto& queue = *queues[primary ? 0 : 1];
  const Time pts = sampleBuffer->presentationTimeStamp();
  ZVLOG(ZVLOG_ZelvoSDK_Stream_Dual_Output, ZVSDKLogLevelDebug, "[%s] sample PTS %f, queue size %u",
        primary ? "PRIMARY" : "SECONDARY", pts.seconds(), static_cast<unsigned>(queue.bufferCount()));
  const Time last = queue.lastPresentationTimeStamp();
  // Only a strictly earlier time flushes, and only this stream's queue: after 900000, a frame at
  // 90000 flushes but a second one at 900000 does not.
  if (last.isValid() && pts < last) {
    ZVLOG(ZVLOG_ZelvoSDK_Stream_Dual_Output, ZVSDKLogLevelDebug, "sample PTS %f. Flush %s queue", pts.seconds(),
          primary ? "PRIMARY" : "SECONDARY");
    queue.flush();
  }
  queue.enqueueBuffer(sampleBuffer);
  // Pairing comes before trimming, so a frame whose partner has just arrived is not lost to the
  // limit.
  pair(*queues[0], *queues[1]);
  const uint64_t limit = sampleBufferLimit();
  for (const auto& q : queues) {
    // One removal is enough because each call adds one frame: with a limit of 30, the 31st
    // unpaired frame pushes one out. A limit of 0 drops every frame at once, so no pair forms.
    if (q->bufferCount() > limit) q->copyAndDequeueBuffer();
  }
}

void ZVCameraPlayerDualStreamVideoDataOutput::pair(ZVDualStreamSampleBufferQueue& primary,
                                                   ZVDualStreamSampleBufferQueue& secondary) {
  // With 3000 and 6000 in primary and 6000 in secondary, the first pass drops 3000 and the second
  // delivers both 6000s. Frames left when one queue runs empty wait for later partners.
  while (primary.bufferCount() > 0 && secondary.bufferCount() > 0) {
    const auto p = primary.peekBuffer();
    const auto s = secondary.peekBuffer();
    const Time pPTS = p->presentationTimeStamp();
    const Time sPTS = s->presentationTimeStamp();
    if (pPTS != sPTS) {
      ZVLOG(ZVLOG_ZelvoSDK_Stream_Dual_Output, ZVSDKLogLevelDebug, "pPTS %s sPTS %f,%f", pPTS > sPTS ? ">" : "<",
            pPTS.seconds(), sPTS.seconds());
      // The earlier of the two can no longer find its partner.
      (pPTS < sPTS ? primary : secondary).copyAndDequeueBuffer();
      continue;
    }
    ZVLOG(ZVLOG_ZelvoSDK_Stream_Dual_Output, ZVSDKLogLevelDebug, "pPTS == sPTS %f,%f", pPTS.seconds(), sPTS.seconds());
    // Both frames leave their queues before the delegate is looked up, so a pair is used up even
    // when no delegate is set.
    const std::array<SampleBufferPtr, 2> pairOfBuffers{primary.copyAndDequeueBuffer(), secondary.copyAndDequeueBuffer()};
    if (auto delegate = this->delegate()) delegate->output(*this, pairOfBuffers);
  }
}

uint64_t ZVCameraPlayerDualStreamVideoDataOutput::sampleBufferLimit() const {
  std::lock_guard lock(mutex_);
  return sampleBufferLimit_;
}

void ZVCameraPlayerDualStreamVideoDataOutput::setSampleBufferLimit(uint64_t limit) {
  Queues queues;
  {
    std::lock_guard lock(mutex_);
    sampleBufferLimit_ = limit;
    queues = queues_;
  }
  // Before an attach the queues are null and only the limit is stored.
  for (const auto& queue : queues) {
    if (queue) queue->flush();
  }
}

uint64_t ZVCameraPlayerDualStreamVideoDataOutput::sampleCountWithStream(uint64_t stream) const {
  const Queues queues = this->queues();
  // The range check must come first, since it keeps a stream number above 1 from indexing past the
  // two-element array.
  if (stream > 1 || !queues[stream]) return 0;
  return queues[stream]->bufferCount();
}

std::shared_ptr<ZVCameraPlayerDualStreamVideoDataOutputDelegate> ZVCameraPlayerDualStreamVideoDataOutput::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void ZVCameraPlayerDualStreamVideoDataOutput::setDelegate(
    std::weak_ptr<ZVCameraPlayerDualStreamVideoDataOutputDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

ZVCameraPlayerDualStreamVideoDataOutput::Queues ZVCameraPlayerDualStreamVideoDataOutput::queues() const {
  std::lock_guard lock(mutex_);
  return queues_;
}

std::shared_ptr<ZVVideoDecoder> ZVCameraPlayerDualStreamVideoDataOutput::primaryVideoDecoder() const {
  std::lock_guard lock(mutex_);
  return primaryVideoDecoder_.lock();
}

std::shared_ptr<ZVVideoDecoder> ZVCameraPlayerDualStreamVideoDataOutput::secondaryVideoDecoder() const {
  std::lock_guard lock(mutex_);
  return secondaryVideoDecoder_.lock();
}
