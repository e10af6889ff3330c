#pragma once
// Seeks the players of one movie together, frame-accurately, chasing the newest target: while a
// seek runs a newer target only replaces the chase time, and when the running seek ends it seeks
// again to the newest one. So at most one seek is in flight, the targets in between are never
// sought, and a pair of players always lands on the same instant. The owner names its players
// (one, or a pair, the master first) and is told when a seek has ended for good.
//
// Threads: every call on the main thread; the players' seek completions are gathered and brought
// back to the main queue. `isSeeking` may be read from any thread.

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "platform/media/Player.h"

class ZVPlayerChaseSeek : public std::enable_shared_from_this<ZVPlayerChaseSeek> {
 public:
  using Time = platform::media::Time;
  using Players = std::vector<platform::media::PlayerPtr>;

  struct Hooks {
    // The players of the movie, the master first; none when there is nothing to seek.
    std::function<Players()> players;
    // The seek reached the newest target, or none was needed.
    std::function<void()> endOfSeek;
    // Optional: a newer target arrived while a seek ran; called before the view seeks again.
    std::function<void()> chaseAgain;
  };

  static std::shared_ptr<ZVPlayerChaseSeek> create(Hooks hooks);

  // Pauses every player and seeks them all to `time`, or only records it while a seek runs.
  void stopPlayingAndSeekSmoothlyToTime(Time time);
  // Seeks to the chase time once every player's item is ready to play; otherwise nothing (the
  // owner's readiness handling seeks again later).
  void trySeekToChaseTime();
  // Seeks to the chase time now, and keeps chasing until a seek ends on the newest target.
  void actuallySeekToTime();
  // One frame-accurate seek of every player; `completion` (when given) runs on the main queue
  // once all of them have finished, whether or not a later seek interrupted them.
  void seekToCMTime(Time time, std::function<void()> completion);

  bool isSeeking() const { return isSeeking_; }
  Time chaseTime() const { return chaseTime_; }
  void setChaseTime(Time time) { chaseTime_ = time; }
  // Forgets a seek in flight (the players are gone); its completion then ends nothing.
  void reset();

 private:
  explicit ZVPlayerChaseSeek(Hooks hooks) : hooks_(std::move(hooks)) {}
  Players players() const;

  Hooks hooks_;
  std::atomic<bool> isSeeking_{false};
  Time chaseTime_ = Time::invalid();
  // A seek started before the last reset() reports to nobody.
  uint64_t generation_ = 0;
};
