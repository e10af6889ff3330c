#pragma once
// The samples of one track of an AssetReader, in the manner of AVAssetReaderTrackOutput. Without
// a pixel format it hands over the track's stored packets (audio left compressed, each sample
// with its AudioFormatDescription); with one it decodes the video track, in presentation order,
// into pixel buffers of that format ('420f' only: bi-planar 4:2:0, full range) from a pool of its
// own. One consumer thread at a time.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/media/AssetReader.h"
#include "platform/media/AssetReaderOutput.h"
#include "platform/media/AudioFormatDescription.h"
#include "platform/media/FourCharCode.h"
#include "platform/media/PixelBufferPool.h"
#include "platform/media/VideoFormatDescription.h"

namespace platform::media {

class AssetReaderTrackOutput final : public AssetReaderOutput {
 public:
  // None for a pixel format other than '420f', or one asked of a track that is not video.
  static std::shared_ptr<AssetReaderTrackOutput> create(const AssetReaderTrack& track,
                                                        std::optional<FourCharCode> pixelFormat);
  ~AssetReaderTrackOutput() override;
  AssetReaderTrackOutput(const AssetReaderTrackOutput&) = delete;
  AssetReaderTrackOutput& operator=(const AssetReaderTrackOutput&) = delete;

  const AssetReaderTrack& track() const { return track_; }
  std::optional<FourCharCode> pixelFormat() const { return pixelFormat_; }

  // Kept as asked: decoded pictures are never copied on their way out, and packets are copied
  // once, out of the demuxer's buffers, either way.
  void setAlwaysCopiesSampleData(bool copies) { alwaysCopiesSampleData_ = copies; }
  bool alwaysCopiesSampleData() const { return alwaysCopiesSampleData_; }

  // The next sample, or none once the track (or its range) has ended, the reader is not reading,
  // or the output has failed.
  SampleBufferPtr copyNextSampleBuffer() override;

 private:
  friend class AssetReader;
  struct Decoder;

  AssetReaderTrackOutput(const AssetReaderTrack& track, std::optional<FourCharCode> pixelFormat);
  // Called by the reader as it starts: the stream's parameters, time base and the range to keep.
  // False, with `error`, when the decoder cannot be opened.
  bool prepare(std::weak_ptr<AssetReader> reader, const void* codecParameters, int timeBaseNum, int timeBaseDen,
               TimeRange range, ErrorPtr* error);
  SampleBufferPtr nextPacketSample();
  SampleBufferPtr nextDecodedSample();
  void finish();

  const AssetReaderTrack track_;
  const std::optional<FourCharCode> pixelFormat_;
  bool alwaysCopiesSampleData_ = true;

  std::mutex mutex_;
  std::weak_ptr<AssetReader> reader_;
  std::unique_ptr<Decoder> decoder_;
  AudioFormatDescriptionPtr audioFormat_;
  int timeBaseNum_ = 1, timeBaseDen_ = 1;
  TimeRange range_;
  bool finished_ = false;
};

}  // namespace platform::media
