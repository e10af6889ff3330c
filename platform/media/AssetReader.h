#pragma once
// Reads the samples of a movie file, in the manner of AVAssetReader, over libavformat and
// libavcodec. The container is demuxed once; each packet goes to the track output attached to its
// track (at most two video outputs and one audio output), and each output is drained on its own,
// by whichever thread consumes it. Video outputs decode into pixel buffers, audio outputs hand the
// stored packets over as they are. A time range limits what is read: reading starts at the key
// frame before its start, what comes before the start is dropped and nothing at or after its end
// is given.
// Only QuickTime/MP4 files are opened (the demuxer is not guessed from the contents), and the
// picture size of every video track is checked before anything is allocated for it.
// create() opens the file on the calling thread. Configure (time range, outputs) before
// startReading(); after it, status(), error() and cancelReading() may be called from any thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/TimeRange.h"
#include "platform/net/URL.h"

namespace platform::media {

class AssetReaderTrackOutput;

enum class AssetReaderStatus { Unknown = 0, Reading = 1, Completed = 2, Failed = 3, Cancelled = 4 };

// One track of the movie as the reader sees it.
struct AssetReaderTrack {
  int32_t trackID = 0;
  MediaType mediaType = MediaType::Other;
  // The picture size the track declares (video only).
  double naturalWidth = 0;
  double naturalHeight = 0;
  float nominalFrameRate = 0;
  // The container's stream this track is.
  int streamIndex = -1;
};

class AssetReader : public std::enable_shared_from_this<AssetReader> {
 public:
  // Opens the movie at a file URL. None, with an error in kAssetErrorDomain, when it is not a
  // readable QuickTime/MP4 file or a video track's picture size is out of bounds.
  static std::shared_ptr<AssetReader> create(const URL& url, ErrorPtr* error = nullptr);
  ~AssetReader();
  AssetReader(const AssetReader&) = delete;
  AssetReader& operator=(const AssetReader&) = delete;

  // The movie's duration, and its tracks in the container's order (cover pictures left out).
  Time duration() const { return duration_; }
  const std::vector<AssetReaderTrack>& tracks() const { return tracks_; }
  std::vector<AssetReaderTrack> tracksWithMediaType(MediaType type) const;

  // [0, +∞) at first. Set before startReading().
  void setTimeRange(TimeRange range);
  TimeRange timeRange() const { return timeRange_; }

  // Outputs are added before startReading(), at most one per track, of this reader's tracks.
  bool canAddOutput(const AssetReaderTrackOutput& output) const;
  void addOutput(std::shared_ptr<AssetReaderTrackOutput> output);

  // Seeks to the range's start and prepares every output's decoder. False, with error() set, when
  // that fails or reading was started or cancelled already.
  bool startReading();
  void cancelReading();
  AssetReaderStatus status() const;
  ErrorPtr error() const;

  // The largest picture a video track may declare, each side and in all.
  static constexpr int32_t kMaxPictureSide = 16384;
  static constexpr int64_t kMaxPictureArea = 8192LL * 8192LL;

 private:
  friend class AssetReaderTrackOutput;
  struct Demuxer;

  AssetReader();
  // The next packet of `streamIndex`'s output, or none at the end, after a failure or once
  // cancelled. Reads further into the file while the output's queue is empty, queueing what the
  // other outputs will want. The packet is an AVPacket the caller frees.
  void* nextPacket(int streamIndex);
  // An output hit a fault it cannot go on from.
  void fail(ErrorPtr error);
  // An output has given its last sample; the reader completes once every output has.
  void outputFinished(int streamIndex);

  std::unique_ptr<Demuxer> demuxer_;
  Time duration_;
  std::vector<AssetReaderTrack> tracks_;
  TimeRange timeRange_;
  std::vector<std::shared_ptr<AssetReaderTrackOutput>> outputs_;

  mutable std::mutex mutex_;
  AssetReaderStatus status_ = AssetReaderStatus::Unknown;
  ErrorPtr error_;
  std::atomic<bool> cancelled_{false};
};

}  // namespace platform::media
