#pragma once
// Writes the rendered frames of an export into a QuickTime movie: one video track encoded as
// H.264, HEVC or ProRes by an output type, and one audio track copied, undecoded, from a reader's
// audio output. It hands out BGRA pixel buffers from the writer's pool to draw into, asks its
// delegate for frames whenever the video input wants more, and reports the end through a
// completion. The file is closed by whichever comes second: the caller's end of the video or the
// end of the audio samples.
// Output types: 0 H.264 (709), 1 H.264 with the 601 matrix, 2 H.264 with P3 D65 primaries, 3 HEVC
// (709), 4 HEVC (P3 D65), 5 ProRes 422, 6 ProRes 4444, 7 ProRes 422 Proxy, 8 ProRes 422 LT, 9
// ProRes 422 HQ, any other ProRes 422. Without HEVC at the output size, 3 becomes 0 and 4 becomes 2.
// Queues: readyForMedia runs on the video serialization queue, the audio copy on the audio
// serialization queue, the end flags and the finishing step on the write-finished queue; the
// completion arrives on a background queue. Any thread may call the public members.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "OmniraKit/Export/ZVVideoWriterCoordinatorDelegate.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/media/AssetReaderOutput.h"
#include "platform/media/AssetWriter.h"
#include "platform/media/AssetWriterInput.h"
#include "platform/media/AssetWriterInputPixelBufferAdaptor.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/Time.h"
#include "platform/net/URL.h"
#include "platform/ui/Geometry.h"

inline constexpr std::string_view kZVVideoWriterErrorDomain = "ZVVideoWriter";

class ZVVideoWriter : public std::enable_shared_from_this<ZVVideoWriter> {
 public:
  using FinishedWritingCompletion = std::function<void(platform::ErrorPtr error, std::optional<platform::URL> url)>;
  // Whether HEVC can be encoded at a size (width, height).
  using HEVCSupportProbe = std::function<bool(int32_t width, int32_t height)>;

  // Stores the values (the delegate weakly); creates nothing else.
  static std::shared_ptr<ZVVideoWriter> initWithOutputURL(const platform::URL& outputURL, platform::Size outputResolution,
                                                          platform::Size pixelBufferSize, uint64_t bitRate, uint64_t outputType,
                                                          bool portrait,
                                                          std::weak_ptr<ZVVideoWriterCoordinatorDelegate> delegate,
                                                          bool expectsRealtime);

  // Replaces the regular file at the output path, if any, and builds the asset writer, its inputs
  // and the adaptor. A symbolic link or anything but a regular file at the path is an error.
  platform::ErrorPtr setUPWriter();
  void startSessionAtSourceTime(platform::media::Time time,
                                const std::shared_ptr<platform::media::AssetReaderOutput>& audioTrackOutput);
  void startSessionAtSourceTime(platform::media::Time time) { startSessionAtSourceTime(time, nullptr); }
  // A buffer of `pixelBufferSize` from the writer's pool; none before writing starts or once
  // cancelled.
  platform::media::PixelBufferPtr createPixelBuffer();
  // Appends when the video input is ready; a frame offered otherwise is dropped (nil returned).
  platform::ErrorPtr appendPixelBuffer(const platform::media::PixelBufferPtr& pixelBuffer, platform::media::Time presentationTime);
  platform::ErrorPtr appendAudioSampleBuffer(const platform::media::SampleBufferPtr& sampleBuffer);
  // Before a session has started the completion hears an error of this class's domain.
  void finishWritingWithCompletionHandler(FinishedWritingCompletion completion);
  void cancelWriting();
  void pause();
  void resume();
  // The finishing step: closes the file once both the video and (with an audio output) the audio
  // have ended. Runs on the write-finished queue.
  void finishWriting();

  // The probe the set-up asks for output types 3 and 4; by default whether libx265 opens at the
  // size.
  void setHEVCSupportProbe(HEVCSupportProbe probe) { hevcProbe_ = std::move(probe); }

  bool isWriting() const { return isWriting_; }
  bool isPortrait() const { return isPortrait_; }
  bool videoInputFinished() const { return videoInputFinished_; }
  bool audioInputFinished() const { return audioInputFinished_; }
  bool realtime() const { return realtime_; }
  bool paused() const { return paused_; }
  uint64_t bitRate() const { return bitRate_; }
  uint64_t outputType() const { return outputType_; }
  platform::Size outputResolution() const { return outputResolution_; }
  platform::Size pixelBufferSize() const { return pixelBufferSize_; }
  const platform::URL& videoOutputPath() const { return videoOutputPath_; }
  std::shared_ptr<platform::media::AssetWriter> videoWriter() const;
  std::shared_ptr<platform::media::AssetWriterInput> videoWriterInput() const;
  std::shared_ptr<platform::media::AssetWriterInput> audioWriterInput() const;
  std::shared_ptr<platform::media::AssetWriterInputPixelBufferAdaptor> adaptor() const;
  platform::DispatchQueuePtr videoSerializationQueue() const;

  // The encoded width for an output size: the landscape standard ratios are normalised (above
  // 1.9 as given, then 16:9, 4:3, 5:4 and 1:1 down to a ratio of 1), a portrait size keeps its
  // width; rounded to an even number.
  static double encodedWidthForResolution(platform::Size outputResolution);

 private:
  ZVVideoWriter(const platform::URL& outputURL) : videoOutputPath_(outputURL) {}
  // Copies audio samples while the audio input is ready (the audio queue).
  void copyAudio();
  void callCompletion(platform::ErrorPtr error, bool success);

  std::atomic<bool> isWriting_{false};
  bool isPortrait_ = false;
  std::atomic<bool> videoInputFinished_{false};
  std::atomic<bool> audioInputFinished_{false};
  bool realtime_ = false;
  std::atomic<bool> paused_{false};
  std::atomic<bool> finishStarted_{false};
  uint64_t bitRate_ = 0;
  std::atomic<uint64_t> outputType_{0};
  platform::Size outputResolution_;
  platform::Size pixelBufferSize_;
  const platform::URL videoOutputPath_;
  std::weak_ptr<ZVVideoWriterCoordinatorDelegate> videoWriterCoordinatorDelegate_;
  HEVCSupportProbe hevcProbe_;

  mutable std::mutex mutex_;  // the objects below, made by the set-up and the session start
  std::shared_ptr<platform::media::AssetWriter> videoWriter_;
  std::shared_ptr<platform::media::AssetWriterInput> videoWriterInput_, audioWriterInput_;
  std::shared_ptr<platform::media::AssetWriterInputPixelBufferAdaptor> adaptor_;
  std::weak_ptr<platform::media::AssetReaderOutput> audioReaderOutput_;
  bool hasAudioReaderOutput_ = false;
  platform::DispatchQueuePtr writeFinishedQueue_, videoSerializationQueue_, audioSerializationQueue_;
  FinishedWritingCompletion finishedWritingCompletionBlock_;
};
