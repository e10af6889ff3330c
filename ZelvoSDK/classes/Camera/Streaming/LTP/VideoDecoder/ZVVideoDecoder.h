#pragma once
// Turns the H.264 access units a video filter assembles into decoded frames: each unit (Annex B,
// in a block buffer) is written out behind four-byte NAL lengths into the decoder's own buffer,
// its SPS and PPS make a format description, one decompression session is kept for as long as
// the stream's sequence allows, and each decoded picture goes to every output as a '2vuy' sample
// buffer with the unit's PTS over 90 kHz (invalid when it had none), a duration of 3003/90000 s
// and the frame-rotation attachment.
//
// processBuffer and reset only queue work on the serial processing queue; decoding runs there,
// one unit at a time, synchronously, so a unit's frame reaches the outputs before the next unit
// is touched (with B-frames, each picture comes out with its own unit's PTS once the decoder may
// show it, and the last ones when the session ends). Outputs are called on that queue's thread inside an ordinary block of the
// concurrent output queue; attach and detach are barriers there. The source block is only read
// and belongs to the decoder until its completion runs.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/BlockBuffer/ZVBlockBuffer.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/VideoDecoder/ZVVideoDecoderOutput.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/ZVOutputList.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/VideoDecoder/ZVVideoFrameDescriptor.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/media/DecompressionSession.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/VideoFormatDescription.h"

inline constexpr std::string_view kZVVideoDecoderVideoDimensionsKey = "videoDimensions";
inline constexpr std::string_view kZVVideoDecoderNumberOfOutputsKey = "numberOfOutputs";
inline constexpr std::string_view kZVSampleAttachmentKey_VideoFrameRotation = "kZVSampleAttachmentKey_VideoFrameRotation";

// Every frame lasts 3003/90000 s (29.97 frames per second).
inline constexpr int64_t kZVVideoFrameDuration = 3003;
inline constexpr int32_t kZVVideoTimescale = 90000;

struct ZVVideoDimensions {
  double width = 0;
  double height = 0;
  friend bool operator==(const ZVVideoDimensions&, const ZVVideoDimensions&) = default;
};

class ZVVideoDecoder : public std::enable_shared_from_this<ZVVideoDecoder> {
 public:
  using CompletionBlock = std::function<void()>;
  // Told the key of an observable property after each change made through its setter, on the
  // thread that made it.
  using PropertyObserver = std::function<void(std::string_view key)>;

  static std::shared_ptr<ZVVideoDecoder> create();
  virtual ~ZVVideoDecoder();

  // Appends the output unless it is attached already; none is ignored.
  void attachOutput(const ZVVideoDecoderOutputPtr& output);
  void detachOutput(const ZVVideoDecoderOutputPtr& output);
  uint64_t numberOfOutputs() const { return numberOfOutputs_.load(); }

  // The size of the last decoded image, (0, 0) at first.
  ZVVideoDimensions videoDimensions() const;

  uint64_t addPropertyObserver(PropertyObserver observer);
  void removePropertyObserver(uint64_t token);

  // Queues the decoding of one access unit and returns at once. The completion runs on the
  // processing queue once the frame has been handed to the outputs, or decoding failed: always.
  virtual void processBuffer(ZVBlockBufferPtr buffer, ZVVideoFrameDescriptor descriptor, CompletionBlock completionBlock);
  // Queues: hands the outputs the frames the session still holds back (B-frames are shown after
  // later units), ends the session and sets the frame count to 0; the stored description stays.
  void reset();
  // Waits until every unit queued before the call has completed. Not from the processing queue.
  void waitForQueuedBuffers();

  const platform::DispatchQueuePtr& processingQueue() const { return processingQueue_; }

  // The steps of one decode, on the processing queue.
  platform::media::VideoFormatDescriptionPtr videoFormatDescriptionWithSPSBytes(platform::ByteView sps, platform::ByteView pps);
  std::shared_ptr<platform::media::DecompressionSession> decompressionSessionWithVideoFormatDescription(
      const platform::media::VideoFormatDescriptionPtr& formatDescription);
  platform::media::SampleBufferPtr packageBuffer(const ZVBlockBuffer& buffer, const platform::media::SampleTimingInfo* timingInfo);
  bool decodeVideoFrame(const platform::media::SampleBufferPtr& sample,
                        const std::shared_ptr<platform::media::DecompressionSession>& session,
                        platform::media::SampleBufferPtr* outputFrame);
  void outputSampleBuffer(const platform::media::SampleBufferPtr& sampleBuffer);

  // The session and stored description now (for tests; on the processing queue).
  const std::shared_ptr<platform::media::DecompressionSession>& decompressionSession() const { return session_; }
  const platform::media::VideoFormatDescriptionPtr& videoFormatDescription() const { return formatDescription_; }

 protected:
  ZVVideoDecoder();

 private:
  void decodeAccessUnit(const ZVBlockBuffer& buffer, const ZVVideoFrameDescriptor& descriptor);
  // Delivers what the session still holds, then invalidates and drops it.
  void finishSession();
  // Gives a decoded frame its rotation and hands it to the outputs.
  void deliverFrame(const platform::media::SampleBufferPtr& frame, uint64_t rotation);
  void setVideoDimensions(ZVVideoDimensions dimensions);
  void setNumberOfOutputs(uint64_t count);
  void notify(std::string_view key);
  void handleDecodedFrame(int32_t status, uint32_t infoFlags, const platform::media::PixelBufferPtr& image,
                          platform::media::Time presentationTimeStamp, platform::media::Time presentationDuration);

  // On the processing queue.
  uint64_t bufferIdentifier_ = 0;
  uint64_t bufferLength_ = 0;
  uint64_t frameCount_ = 0;
  // The rotation of the last unit, for the frames a drain gives after it.
  uint64_t lastRotation_ = 0;
  std::shared_ptr<platform::media::DecompressionSession> session_;
  platform::media::VideoFormatDescriptionPtr formatDescription_;
  // The unit in length-prefixed form; reused, grown by pages, never shrunk.
  ZVBlockBufferPtr converted_;
  platform::media::VideoFormatDescriptionPtr imageDescription_;
  platform::media::SampleBufferPtr* pendingOutput_ = nullptr;
  platform::media::DecompressionSession::OutputHandler outputHandler_;

  std::atomic<uint64_t> numberOfOutputs_{0};
  const platform::DispatchQueuePtr processingQueue_;
  ZVOutputList<ZVVideoDecoderOutputPtr> outputs_;

  mutable std::mutex propertiesMutex_;
  ZVVideoDimensions videoDimensions_;
  std::vector<std::pair<uint64_t, PropertyObserver>> observers_;
  uint64_t nextObserverToken_ = 1;
};

using ZVVideoDecoderPtr = std::shared_ptr<ZVVideoDecoder>;
