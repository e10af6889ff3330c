#pragma once
// A run-loop timer in the manner of NSTimer: an interval, repeating or not, a block and user
// info. It starts when added to the run loop in a mode and fires on the main queue, on the
// process clock (Clock::current(), so tests advance a manual clock). Main thread only.

#include <any>
#include <functional>
#include <memory>

#include "platform/dispatch/DispatchTimer.h"
#include "platform/ui/RunLoop.h"

namespace platform {

class Timer : public std::enable_shared_from_this<Timer> {
 public:
  using Block = std::function<void(Timer& timer)>;

  static std::shared_ptr<Timer> create(double interval, bool repeats, Block block, std::any userInfo = {});
  ~Timer();

  double timeInterval() const { return interval_; }
  const std::any& userInfo() const { return userInfo_; }
  bool isValid() const { return valid_; }
  void invalidate();

 private:
  friend class RunLoop;
  Timer(double interval, bool repeats, Block block, std::any userInfo);
  void start(RunLoopMode mode);
  void fire();

  double interval_;
  bool repeats_;
  Block block_;
  std::any userInfo_;
  bool valid_ = true;
  RunLoopMode mode_ = RunLoopMode::Default;
  std::shared_ptr<DispatchTimer> source_;
};

}  // namespace platform
