#pragma once
// What a Player plays, in the manner of AVPlayerItem: the first video track of an asset (a movie
// file or a composition of one), its status, duration and current time on a Timebase of its own
// (platform::Clock time), frame steps, the video outputs attached to it and the
// "AVPlayerItemDidPlayToEndTimeNotification" posted (with the item as sender) when the time
// reaches the end while playing.
//
// The movie is opened when the item is made, so its status is known at once: ready to play, or
// failed with error(). Frames are decoded with libavcodec on a thread of the item, in presentation
// order, into a small queue; a seek or step flushes the queue and decoding starts again at the new
// time. frameForItemTime() waits for the decoder to reach the asked time (never for a clock), so
// the frame an output hands over for a time depends only on the movie.
// Audio is not played. Thread-safe; status observers are called on the thread that changes the
// status, and once on the registering thread with the status at that moment.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchTimer.h"
#include "platform/foundation/Error.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/Time.h"
#include "platform/media/TimeRange.h"
#include "platform/media/Timebase.h"
#include "platform/net/URL.h"

namespace platform::media {

class MutableComposition;
class PlayerItemVideoOutput;

inline constexpr std::string_view kPlayerItemDidPlayToEndTimeNotification = "AVPlayerItemDidPlayToEndTimeNotification";

enum class PlayerItemStatus : int64_t { Unknown = 0, ReadyToPlay = 1, Failed = 2 };

class PlayerItem : public std::enable_shared_from_this<PlayerItem> {
 public:
  using StatusObserver = std::function<void(PlayerItemStatus)>;
  using Token = uint64_t;

  // The composition's first video track (its first piece); none of it playable gives a failed
  // item.
  static std::shared_ptr<PlayerItem> create(const std::shared_ptr<MutableComposition>& asset,
                                            std::shared_ptr<Clock> clock = nullptr);
  // A movie file's first video track.
  static std::shared_ptr<PlayerItem> create(const URL& url, std::shared_ptr<Clock> clock = nullptr);
  ~PlayerItem();
  PlayerItem(const PlayerItem&) = delete;
  PlayerItem& operator=(const PlayerItem&) = delete;

  PlayerItemStatus status() const;
  ErrorPtr error() const;
  Token addStatusObserver(StatusObserver observer);
  void removeStatusObserver(Token token);

  // Zero for a failed item.
  Time duration() const { return duration_; }
  Time currentTime() const { return timebase_->time(); }
  const TimebasePtr& timebase() const { return timebase_; }
  float nominalFrameRate() const { return frameRate_; }
  NaturalSize presentationSize() const { return size_; }

  // Moves the time by `count` frames (held within the movie); a count of 0 does nothing.
  void stepByCount(int64_t count);

  void addOutput(const std::shared_ptr<PlayerItemVideoOutput>& output);
  void removeOutput(const std::shared_ptr<PlayerItemVideoOutput>& output);
  std::vector<std::shared_ptr<PlayerItemVideoOutput>> outputs() const;

  // Called by Player: the time jumps (decoding restarts there) or runs at a rate.
  void seekTo(const Time& time);
  void setRate(double rate);

  // Called by outputs: the latest frame at or before `itemTime` (its time in *displayTime), or
  // none before the first frame, after a failure or for a time that is not numeric.
  // `serial` (when given) tells frames apart: decoders reuse their buffers.
  PixelBufferPtr frameForItemTime(const Time& itemTime, Time* displayTime, uint64_t* serial = nullptr);
  // How many decoded frames have been handed to outputs since the item was made.
  uint64_t framesDecoded() const;

 private:
  struct Source {
    URL url = URL::fileURL("/");
    int32_t trackID = 0;  // 0: the first video track
    TimeRange sourceRange;
    Time insertTime = Time::zero();
  };
  struct Frame {
    Time time;
    PixelBufferPtr buffer;
    uint64_t serial = 0;
  };

  PlayerItem(std::shared_ptr<Clock> clock);
  void open(Source source);
  void fail(ErrorPtr error);
  void decodeLoop();
  void restartLocked(const Time& itemTime);
  void armEndTimer();
  void reachedEnd();

  std::shared_ptr<Clock> clock_;
  TimebasePtr timebase_;
  Source source_;
  Time duration_ = Time::zero();
  float frameRate_ = 0;
  NaturalSize size_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  PlayerItemStatus status_ = PlayerItemStatus::Unknown;
  ErrorPtr error_;
  std::map<Token, std::shared_ptr<StatusObserver>> statusObservers_;
  Token nextToken_ = 1;
  std::vector<std::shared_ptr<PlayerItemVideoOutput>> outputs_;

  // The decoder: restarted at startTime_ whenever generation_ moves on.
  uint64_t generation_ = 0;
  Time startTime_ = Time::zero();
  std::deque<Frame> frames_;
  Frame current_;
  bool endOfStream_ = false;
  bool stopping_ = false;
  uint64_t framesDecoded_ = 0;
  std::thread thread_;

  std::shared_ptr<DispatchTimer> endTimer_;
};

using PlayerItemPtr = std::shared_ptr<PlayerItem>;

}  // namespace platform::media
