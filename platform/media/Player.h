#pragma once
// Plays one PlayerItem, in the manner of AVPlayer: its rate (also started at a given item time and
// host time, so that several players begin together), pause, frame-accurate seeks with a
// completion, periodic time observers on a queue, status and rate observers that are also called
// once when they register, and replacing the item. At the item's end it pauses. Time runs on the
// item's timebase. Thread-safe: seek completions arrive on the player's own serial queue (false
// when a later seek took over), rate observers on the thread that changes the rate.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchTimer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/PlayerItem.h"

namespace platform::media {

enum class PlayerStatus : int64_t { Unknown = 0, ReadyToPlay = 1, Failed = 2 };

class Player : public std::enable_shared_from_this<Player> {
 public:
  using Token = uint64_t;
  using TimeObserver = std::shared_ptr<void>;

  static std::shared_ptr<Player> create(PlayerItemPtr item);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Ready once it has an item; the item's own status says whether that item plays.
  PlayerStatus status() const;
  Token addStatusObserver(std::function<void(PlayerStatus)> observer);
  void removeStatusObserver(Token token);
  Token addRateObserver(std::function<void(float)> observer);
  void removeRateObserver(Token token);

  PlayerItemPtr currentItem() const;
  void replaceCurrentItemWithPlayerItem(PlayerItemPtr item);

  float rate() const;
  void setRate(float rate);
  // Runs at `rate` as if it had been at `itemTime` at `hostTime` (earlier or later than now).
  void setRate(float rate, const Time& itemTime, Clock::TimePoint hostTime);
  void play() { setRate(1); }
  void pause() { setRate(0); }
  // Zero without an item.
  Time currentTime() const;

  // The tolerances are kept for the record; every seek lands exactly on `time`.
  void seekToTime(const Time& time, const Time& toleranceBefore, const Time& toleranceAfter,
                  std::function<void(bool finished)> completion);
  // Seeks asked since the player was made.
  uint64_t seekCount() const;

  // Calls `block` with the current time every `interval` of playing time, on `queue` (the main
  // queue when null). The answer is the observer to remove.
  TimeObserver addPeriodicTimeObserverForInterval(const Time& interval, DispatchQueuePtr queue,
                                                  std::function<void(Time)> block);
  // False for an object that is not an observer of this player.
  bool removeTimeObserver(const TimeObserver& observer);

  float volume() const;
  void setVolume(float volume);
  bool automaticallyWaitsToMinimizeStalling() const;
  void setAutomaticallyWaitsToMinimizeStalling(bool waits);
  uint64_t preferredVideoDecoderGPURegistryID() const;
  void setPreferredVideoDecoderGPURegistryID(uint64_t id);

 private:
  struct PeriodicObserver;

  explicit Player(PlayerItemPtr item);
  void observeEnd();
  void notifyRate(float rate);

  DispatchQueuePtr queue_;
  mutable std::mutex mutex_;
  PlayerItemPtr item_;
  float rate_ = 0;
  float volume_ = 1;
  bool waitsToMinimizeStalling_ = true;
  uint64_t decoderRegistryID_ = 0;
  uint64_t seekGeneration_ = 0;
  uint64_t seekCount_ = 0;
  std::map<Token, std::shared_ptr<std::function<void(PlayerStatus)>>> statusObservers_;
  std::map<Token, std::shared_ptr<std::function<void(float)>>> rateObservers_;
  Token nextToken_ = 1;
  std::vector<std::shared_ptr<PeriodicObserver>> periodicObservers_;
  NotificationCenter::Token endToken_ = 0;
  // A start waiting for its host time.
  Clock::Token pendingStart_ = 0;
  std::shared_ptr<Clock> startClock_;
};

using PlayerPtr = std::shared_ptr<Player>;

}  // namespace platform::media
