/*
 * Decodes one video track on a thread of its own and hands out its frames by item time. Creation
 * opens the movie, settles the duration and starts the thread, which fills a short queue that
 * frameForItemTime() drains. One condition variable serves both sides: it tells the reader of new
 * frames and the decoder of free room, seeks and shutdown. A seek raises a generation number, by
 * which either side notices that its work is out of date. Source, duration, frame rate and size
 * are written before the thread starts and only read afterwards, so they need no mutex.
 */
#include "platform/media/PlayerItem.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AssetReader.h"
#include "platform/media/AssetReaderTrackOutput.h"
#include "platform/media/FFmpegSupport.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/PlayerItemVideoOutput.h"
#include "platform/media/URLAsset.h"

namespace platform::media {

namespace {

// Frames decoded ahead of the time shown: enough to ride out a slow frame, few enough that a seek
// throws little work away.
constexpr size_t kQueueDepth = 4;

}  // namespace

// clock_ is declared before timebase_ and so is ready when the timebase is built from it; the
// parameter may have been moved from by then.
PlayerItem::PlayerItem(std::shared_ptr<Clock> clock)
    : clock_(clock ? std::move(clock) : Clock::current()), timebase_(Timebase::create(clock_)) {}

std::shared_ptr<PlayerItem> PlayerItem::create(const std::shared_ptr<MutableComposition>& asset,
                                               std::shared_ptr<Clock> clock) {
  std::shared_ptr<PlayerItem> item(new PlayerItem(std::move(clock)));
  const auto tracks = asset ? asset->tracksWithMediaType(MediaType::Video)
                            : std::vector<std::shared_ptr<MutableCompositionTrack>>{};
  // A composition without a usable first piece still gives an item, in the failed state, so
  // callers get no null.
  if (tracks.empty() || tracks.front()->segments().empty() || !tracks.front()->segments().front().sourceAsset) {
    item->fail(makeAssetError(kAssetErrorInvalidSourceMedia, "the asset has no video to play"));
    return item;
  }
  const CompositionTrackSegment& piece = tracks.front()->segments().front();
  item->open({piece.sourceAsset->url(), piece.sourceTrackID, piece.sourceRange, piece.insertTime});
  return item;
}

std::shared_ptr<PlayerItem> PlayerItem::create(const URL& url, std::shared_ptr<Clock> clock) {
  std::shared_ptr<PlayerItem> item(new PlayerItem(std::move(clock)));
  // Track 0 takes the first video track, and the endless range leaves the end to what open() finds
  // in the movie.
  item->open({url, 0, TimeRange::make(Time::zero(), Time::positiveInfinity()), Time::zero()});
  return item;
}

// The decoder thread uses a plain this pointer, so it has to be joined before any member goes
// away. The mutex is released first, as the loop needs it to see stopping_. A failed open leaves
// neither thread nor timer, hence the checks.
PlayerItem::~PlayerItem() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (endTimer_) {
    timebase_->removeTimerDispatchSource(endTimer_);
    endTimer_->cancel();
  }
}

void PlayerItem::open(Source source) {
  ErrorPtr error;
  const auto reader = AssetReader::create(source.url, &error);
  if (!reader) {
    fail(error ? error : makeAssetError(kAssetErrorUnknown, "the movie can't be opened"));
    return;
  }
  const AssetReaderTrack* video = nullptr;
  for (const auto& track : reader->tracks())
    if (track.mediaType == MediaType::Video && (source.trackID == 0 || track.trackID == source.trackID)) {
      video = &track;
      break;
    }
  if (!video) {
    fail(makeAssetError(kAssetErrorInvalidSourceMedia, "the movie has no video track"));
    return;
  }
  source.trackID = video->trackID;
  frameRate_ = video->nominalFrameRate;
  size_ = {video->naturalWidth, video->naturalHeight};
  // The piece's length, held to what the track holds (the container may last longer).
  Time end = reader->duration();
  if (const auto track = URLAsset::create(source.url)->trackWithTrackID(source.trackID);
      track && track->timeRange.isValid() && track->timeRange.duration > Time::zero())
    end = std::min(end, track->timeRange.end());
  // An endless range is not numeric and leaves the end alone. For a track ending at 9.5 s, a piece
  // from 2 s lasting 5 s ends at 7 s, while one lasting 20 s is cut at 9.5 s and gives a length of
  // 7.5 s.
  if (source.sourceRange.duration.isNumeric()) end = std::min(end, source.sourceRange.end());
  const Time length = end - source.sourceRange.start;
  duration_ = length > Time::zero() ? length : Time::zero();
  source_ = std::move(source);
  {
    std::lock_guard lock(mutex_);
    status_ = PlayerItemStatus::ReadyToPlay;
    // decodeLoop() starts with a generation of 0, so the 1 here makes its first pass open the
    // reader.
    generation_ = 1;
  }
  thread_ = std::thread([this] { decodeLoop(); });
  armEndTimer();
}

// The first failure wins; later ones keep its error. Waiters in frameForItemTime() are woken to
// see the new status, and the observers are called with the mutex released.
void PlayerItem::fail(ErrorPtr error) {
  std::vector<std::shared_ptr<StatusObserver>> observers;
  {
    std::lock_guard lock(mutex_);
    if (status_ == PlayerItemStatus::Failed) return;
    status_ = PlayerItemStatus::Failed;
    error_ = std::move(error);
    for (const auto& [token, observer] : statusObservers_) observers.push_back(observer);
  }
  changed_.notify_all();
  for (const auto& observer : observers) (*observer)(PlayerItemStatus::Failed);
}

PlayerItemStatus PlayerItem::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

ErrorPtr PlayerItem::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

PlayerItem::Token PlayerItem::addStatusObserver(StatusObserver observer) {
  auto shared = std::make_shared<StatusObserver>(std::move(observer));
  PlayerItemStatus now;
  Token token;
  {
    std::lock_guard lock(mutex_);
    token = nextToken_++;
    statusObservers_[token] = shared;
    // Read under the same lock as the registration, so a failure is either in this value or
    // reported by fail(), and can't slip between the two.
    now = status_;
  }
  (*shared)(now);
  return token;
}

void PlayerItem::removeStatusObserver(Token token) {
  std::lock_guard lock(mutex_);
  statusObservers_.erase(token);
}

// Adding an output twice attaches it once. attach() and detach() run outside the mutex, and
// detach() only for an output that was in the list.
void PlayerItem::addOutput(const std::shared_ptr<PlayerItemVideoOutput>& output) {
  if (!output) return;
  {
    std::lock_guard lock(mutex_);
    if (std::find(outputs_.begin(), outputs_.end(), output) != outputs_.end()) return;
    outputs_.push_back(output);
  }
  output->attach(shared_from_this());
}

void PlayerItem::removeOutput(const std::shared_ptr<PlayerItemVideoOutput>& output) {
  {
    std::lock_guard lock(mutex_);
    if (std::find(outputs_.begin(), outputs_.end(), output) == outputs_.end()) return;
    std::erase(outputs_, output);
  }
  output->detach();
}

std::vector<std::shared_ptr<PlayerItemVideoOutput>> PlayerItem::outputs() const {
  std::lock_guard lock(mutex_);
  return outputs_;
}

// Needs mutex_ held, and the caller must notify changed_ afterwards. Clearing current_ keeps a
// frame from before the jump from being returned, and clearing endOfStream_ lets a decoder that
// had finished run again.
void PlayerItem::restartLocked(const Time& itemTime) {
  ++generation_;
  startTime_ = itemTime;
  frames_.clear();
  current_ = {};
  endOfStream_ = false;
}

void PlayerItem::seekTo(const Time& time) {
  if (!time.isNumeric()) return;
  // duration_ is never negative, so the bounds are in order; for a failed item both are zero and
  // the time goes to zero.
  const Time target = std::clamp(time, Time::zero(), duration_);
  timebase_->setTime(target);
  {
    std::lock_guard lock(mutex_);
    if (status_ != PlayerItemStatus::ReadyToPlay) return;
    restartLocked(target);
  }
  changed_.notify_all();
}

void PlayerItem::setRate(double rate) { timebase_->setRate(rate); }

// At 25 frames a second a count of -2 moves the time by -0.08 s, from 1.00 s to 0.92 s. The step
// is a full seek and flushes the queue; the frame rate check also avoids a division by zero.
void PlayerItem::stepByCount(int64_t count) {
  if (count == 0 || frameRate_ <= 0) return;
  const Time step = Time::makeWithSeconds(static_cast<double>(count) / frameRate_, 600000);
  seekTo(currentTime() + step);
}

uint64_t PlayerItem::framesDecoded() const {
  std::lock_guard lock(mutex_);
  return framesDecoded_;
}

// Frames passed over are gone, so an earlier time needs a seekTo() first. With frames at 0, 0.04,
// 0.08 and 0.12 s and 0.09 s asked, three are taken, 0.12 stays queued and the one at 0.08 is
// returned. The wait also ends on a seek, a failure or shutdown.
PixelBufferPtr PlayerItem::frameForItemTime(const Time& itemTime, Time* displayTime, uint64_t* serial) {
  if (!itemTime.isNumeric()) return nullptr;
  std::unique_lock lock(mutex_);
  const uint64_t generation = generation_;
  while (status_ == PlayerItemStatus::ReadyToPlay && !stopping_ && generation == generation_) {
    bool took = false;
    while (!frames_.empty() && frames_.front().time <= itemTime) {
      current_ = std::move(frames_.front());
      frames_.pop_front();
      took = true;
    }
    // The decoder may be asleep on a full queue; without this both sides could wait for each
    // other.
    if (took) changed_.notify_all();
    // A frame left in the queue is later than itemTime, which proves that current_ is the latest
    // one due. At the end of the stream nothing later can come.
    if (!frames_.empty() || endOfStream_) break;
    changed_.wait(lock);
  }
  if (status_ != PlayerItemStatus::ReadyToPlay || !current_.buffer) return nullptr;
  if (displayTime) *displayTime = current_.time;
  if (serial) *serial = current_.serial;
  return current_.buffer;
}

// Holds the mutex except while opening the reader and decoding a sample, so seeks and frame
// requests are not held up by that work. After each such gap the generation is compared again.
void PlayerItem::decodeLoop() {
  std::shared_ptr<AssetReader> reader;
  std::shared_ptr<AssetReaderTrackOutput> output;
  std::unique_lock lock(mutex_);
  uint64_t generation = 0;
  while (!stopping_) {
    if (generation != generation_) {
      generation = generation_;
      const Time start = startTime_;
      lock.unlock();
      output.reset();
      reader.reset();
      ErrorPtr error;
      reader = AssetReader::create(source_.url, &error);
      if (reader) {
        for (const auto& track : reader->tracks())
          if (track.trackID == source_.trackID) output = AssetReaderTrackOutput::create(track, kPixelFormatType420YpCbCr8BiPlanarFullRange);
        if (output) {
          reader->addOutput(output);
          // Begin a frame early, so that a time between two frames finds the one before it.
          const Time early = frameRate_ > 0 ? Time::makeWithSeconds(1.0 / frameRate_, 600000) : Time::zero();
          // Turns item time into source time. With a source range from 5 s, an insert time of 0, a
          // start of 2 s and 25 frames a second, reading begins at 6.96 s; at a start of 0 the max
          // holds it to 5 s.
          const Time from = std::max(source_.sourceRange.start, source_.sourceRange.start + start - source_.insertTime - early);
          reader->setTimeRange(TimeRange::fromTimeToTime(from, source_.sourceRange.start + duration_));
          if (!reader->startReading()) output.reset();
        }
      }
      lock.lock();
      // A seek came while the reader was being opened; start over at its time.
      if (generation != generation_) continue;
      if (!output) {
        // With nothing to read, the stream counts as ended, so that frameForItemTime() does not
        // wait for ever.
        endOfStream_ = true;
        changed_.notify_all();
      }
    }
    if (endOfStream_ || frames_.size() >= kQueueDepth) {
      // Woken by a taken frame, a seek or shutdown; going back to the top checks all of them
      // again.
      changed_.wait(lock);
      continue;
    }
    lock.unlock();
    const SampleBufferPtr sample = output->copyNextSampleBuffer();
    lock.lock();
    // This sample belongs to the position before a seek, and queueing it would mix two places of
    // the movie.
    if (generation != generation_) continue;
    if (!sample || !sample->imageBuffer()) {
      const ErrorPtr error = reader->status() == AssetReaderStatus::Failed ? reader->error() : nullptr;
      endOfStream_ = true;
      changed_.notify_all();
      if (error) {
        // fail() locks the mutex itself, and it is not recursive.
        lock.unlock();
        fail(error);
        lock.lock();
      }
      continue;
    }
    // The reverse of the mapping used for reading: with a source range from 5 s and an insert time
    // of 0, a sample at 6.96 s gets item time 1.96 s. The serial starts at 1 and is not reset by a
    // seek, so no two frames of an item share one.
    frames_.push_back({source_.insertTime + (sample->presentationTimeStamp() - source_.sourceRange.start),
                       sample->imageBuffer(), ++framesDecoded_});
    changed_.notify_all();
  }
}

// Needs the item to be owned by a shared_ptr already, which both create() functions see to before
// open(). The timer is set in timebase time, and its handler holds the item weakly because the
// item owns the timer.
void PlayerItem::armEndTimer() {
  endTimer_ = DispatchTimer::create(DispatchQueue::global(), clock_);
  std::weak_ptr<PlayerItem> weak = weak_from_this();
  endTimer_->setHandler([weak] {
    if (const auto self = weak.lock()) self->reachedEnd();
  });
  endTimer_->resume();
  timebase_->addTimerDispatchSource(endTimer_);
  timebase_->setTimerDispatchSourceNextFireTime(endTimer_, duration_);
}

// The item goes along as sender, which is what a Player's registration for its current item
// matches on.
void PlayerItem::reachedEnd() {
  NotificationCenter::defaultCenter().post(std::string(kPlayerItemDidPlayToEndTimeNotification), shared_from_this());
}

}  // namespace platform::media
