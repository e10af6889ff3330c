#pragma once
// Follows the readiness of the players of one movie: one player, or a pair that must start
// together. The set is ready once every member has reported ready. When a member of a pair reports
// and the other does not follow within half a second, the owner rebuilds its players; after a
// bounded number of rebuilds that all timed out, the set is reported failed instead, so a source
// that never gets ready ends in a failure rather than in rebuilding for ever.
//
// Threads: main thread. The time-out is a timer on the main queue, kept on the clock current when
// the readiness is made (the manual clock in tests).

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchTimer.h"

class ZVPlayerPairReadiness : public std::enable_shared_from_this<ZVPlayerPairReadiness> {
 public:
  static constexpr double kPairTimeoutSeconds = 0.5;
  static constexpr int kMaxRebuilds = 3;

  struct Hooks {
    std::function<void()> ready;    // every member is ready
    std::function<void()> rebuild;  // a pair timed out: make its players again (and reset())
    std::function<void()> failed;   // a pair timed out after the last rebuild
  };

  static std::shared_ptr<ZVPlayerPairReadiness> create(Hooks hooks, std::shared_ptr<platform::Clock> clock = nullptr);

  // A new set of `members` players, none ready yet; a running time-out stops. The rebuild count
  // stays: it belongs to the movie, not to one set of its players.
  void reset(size_t members);
  // A new movie: also forgets the rebuilds.
  void restart(size_t members);
  // Stops the time-out (the players are torn down).
  void cancel();

  void memberReady(size_t index);
  bool isMemberReady(size_t index) const { return index < ready_.size() && ready_[index]; }
  size_t members() const { return ready_.size(); }
  int rebuilds() const { return rebuilds_; }
  bool timeoutPending() const { return timer_ != nullptr; }

 private:
  ZVPlayerPairReadiness(Hooks hooks, std::shared_ptr<platform::Clock> clock)
      : hooks_(std::move(hooks)), clock_(std::move(clock)) {}
  void timedOut();

  Hooks hooks_;
  std::shared_ptr<platform::Clock> clock_;
  std::vector<bool> ready_;
  std::shared_ptr<platform::DispatchTimer> timer_;
  int rebuilds_ = 0;
};
