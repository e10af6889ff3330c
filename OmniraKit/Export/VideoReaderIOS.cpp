/*
 * Opens a movie and serves its tracks through two separate asset readers. One is created in the
 * constructor and only answers questions about the file, such as duration and frame size; the
 * other is created during set-up, carries the time range and the outputs, and does the reading. A
 * time range has to be set before the start, because set-up reads it once. After a successful
 * start, each next-frame call checks the second reader's status and passes the outputs on.
 */
#include "OmniraKit/Export/VideoReaderIOS.h"

#include <cstdio>

using platform::media::AssetReader;
using platform::media::AssetReaderStatus;
using platform::media::AssetReaderTrackOutput;
using platform::media::MediaType;
using platform::media::Time;
using platform::media::TimeRange;

namespace {

// The object's address goes into both queue labels, so the queues of several readers can be told
// apart.
std::string describeReader(const void* reader) {
  char text[64];
  std::snprintf(text, sizeof text, "<VideoReaderIOS: %p>", reader);
  return text;
}

}  // namespace

// The object must be owned by a shared_ptr, since the start calls shared_from_this.
std::shared_ptr<VideoReaderIOS> VideoReaderIOS::initWithURL(const platform::URL& url) {
  return std::shared_ptr<VideoReaderIOS>(new VideoReaderIOS(url));
}

VideoReaderIOS::VideoReaderIOS(const platform::URL& url) : url_(url) {
  // The file is read as a QuickTime/MP4 movie whatever its name says.
  movieAsset_ = AssetReader::create(url_, &openError_);
  const std::string description = describeReader(this);
  mainSerializationQueue_ = platform::DispatchQueue::createSerial(description + " serialization queue");
  timeRange_ = TimeRange::make(Time::zero(), Time::positiveInfinity());
  rwAudioSerializationQueue_ = platform::DispatchQueue::createSerial(description + " rw audio serialization queue");
  // A file that did not open, or has no video track, leaves the size at 0 by 0. The constructor
  // still succeeds, and openError_ is kept for set-up to report.
  if (movieAsset_) {
    const auto video = movieAsset_->tracksWithMediaType(MediaType::Video);
    if (!video.empty()) {
      width_ = static_cast<int32_t>(video[0].naturalWidth);
      height_ = static_cast<int32_t>(video[0].naturalHeight);
    }
  }
}

void VideoReaderIOS::setTimeRange(TimeRange range) {
  if (!movieAsset_) return;
  if (range.start < Time::zero()) return;
  const Time duration = movieAsset_->duration();
  std::lock_guard lock(rangeMutex_);
  // With a 10 s file, a range starting at 8 s and lasting 5 s ends at 13 s, so it is stored as 8 s
  // to 10 s.
  if (range.start + range.duration <= duration) {
    timeRange_ = range;
  } else {
    timeRange_ = TimeRange::fromTimeToTime(range.start, duration);
  }
}

TimeRange VideoReaderIOS::timeRange() const {
  std::lock_guard lock(rangeMutex_);
  return timeRange_;
}

void VideoReaderIOS::startReadingWithGroup(const std::shared_ptr<platform::DispatchGroup>&, const platform::DispatchQueuePtr&,
                                           std::function<void(bool)> completion) {
  // The track list was read when the file was opened; the rest of the start runs on the
  // reader's queue, as a load that ends would.
  mainSerializationQueue_->async([self = shared_from_this(), completion = std::move(completion)] {
    // The captured shared pointer keeps the reader alive until this block has run, even if the
    // caller drops it meanwhile.
    if (self->cancelled_) return;
    if (!self->movieAsset_) {
      if (completion) completion(false);
      return;
    }
    // No error is collected here because the completion carries only a yes or no.
    bool success = self->setupAssetReader(nullptr);
    if (success) success = self->startAssetReader(nullptr);
    if (completion) completion(success);
  });
}

bool VideoReaderIOS::setupAssetReader(platform::ErrorPtr* error) {
  if (!movieAsset_) {
    if (error) *error = openError_;
    return false;
  }
  auto reader = AssetReader::create(url_, error);
  {
    // The new reader is published before it is configured, and a failed creation stores null, so
    // assetReader() never returns one from an earlier set-up.
    std::lock_guard lock(readerMutex_);
    assetReader_ = reader;
  }
  if (!reader) return false;
  const TimeRange range = timeRange();
  reader->setTimeRange(range);

  const auto audio = reader->tracksWithMediaType(MediaType::Audio);
  const auto video = reader->tracksWithMediaType(MediaType::Video);

  // The default range is infinite and would give no usable length, so the file's own duration
  // stands in for it.
  double seconds = range == TimeRange::make(Time::zero(), Time::positiveInfinity()) ? reader->duration().seconds()
                                                                                    : range.duration.seconds();
  videoDurationInSeconds_ = static_cast<float>(seconds);
  videoFramerate_ = video.empty() ? 0.0f : video[0].nominalFrameRate;
  // The product is truncated: 10 s at 29.97 frames per second gives 299, not 300. Without a video
  // track the rate, and so the count, is 0.
  approximateFrameCount_ = static_cast<int32_t>(videoFramerate_.load() * videoDurationInSeconds_.load());

  if (!audio.empty()) {
    assetReaderAudioOutput_ = AssetReaderTrackOutput::create(audio[0], std::nullopt);
    reader->addOutput(assetReaderAudioOutput_);
  }
  const auto videoOutput = [&](const platform::media::AssetReaderTrack& track) {
    auto output = AssetReaderTrackOutput::create(track, platform::media::kPixelFormatType420YpCbCr8BiPlanarFullRange);
    output->setAlwaysCopiesSampleData(false);
    reader->addOutput(output);
    return output;
  };
  // An output stays null when its track is missing, so callbacks must expect null for any of them
  // even while reading goes on.
  if (!video.empty()) assetReaderVideoOutput_ = videoOutput(video[0]);
  if (video.size() > 1) assetReaderSecondVideoOutput_ = videoOutput(video[1]);
  return true;
}

std::shared_ptr<AssetReader> VideoReaderIOS::assetReader() const {
  std::lock_guard lock(readerMutex_);
  return assetReader_;
}

// Needs setupAssetReader to have run. Without a reader it returns false and leaves the error
// untouched; the error is filled only when startReading itself fails.
bool VideoReaderIOS::startAssetReader(platform::ErrorPtr* error) {
  const auto reader = assetReader();
  if (!reader) return false;
  const bool started = reader->startReading();
  if (!started && error) *error = reader->error();
  return started;
}

bool VideoReaderIOS::processNextFrame(const FrameCallback& callback) {
  const auto reader = assetReader();
  if (!reader || reader->status() != AssetReaderStatus::Reading) {
    if (callback) callback(nullptr, nullptr);
    return false;
  }
  if (callback) callback(assetReaderVideoOutput_, assetReaderAudioOutput_);
  // Counts calls made while reading, whether or not the callback took a sample.
  ++frameNum_;
  return true;
}

bool VideoReaderIOS::processNextDualTrackFrame(const DualTrackFrameCallback& callback) {
  const auto reader = assetReader();
  if (!reader || reader->status() != AssetReaderStatus::Reading) {
    if (callback) callback(nullptr, nullptr, nullptr);
    return false;
  }
  if (callback) callback(assetReaderVideoOutput_, assetReaderSecondVideoOutput_, assetReaderAudioOutput_);
  ++frameNum_;
  return true;
}

// Works on a copy of the pointer, so cancelReading runs without readerMutex_ held. If the queued
// start has not run yet there is no reader to cancel, and the flag alone makes that start return.
void VideoReaderIOS::cancel() {
  if (const auto reader = assetReader()) reader->cancelReading();
  cancelled_ = true;
}
