#pragma once
// A repeating callback at the display's refresh rate, in the manner of CVDisplayLink, kept on a
// platform::Clock (Clock::current() unless given): 60 Hz while the display's rate is not known.
// The callback runs on the link's own serial queue with the time stamps of the refresh now and of
// the one its output will be shown at (a period later). stop() waits for a callback in flight,
// unless it is called from the callback itself. Thread-safe.

#include <functional>
#include <memory>
#include <mutex>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchTimer.h"

namespace platform::media {

struct DisplayTimeStamp {
  Clock::TimePoint hostTime{};
  // The length of a refresh.
  Clock::Duration videoRefreshPeriod{};
};

class DisplayLink : public std::enable_shared_from_this<DisplayLink> {
 public:
  using OutputCallback = std::function<void(const DisplayTimeStamp& now, const DisplayTimeStamp& output)>;

  static constexpr double kDefaultRefreshRate = 60;

  static std::shared_ptr<DisplayLink> createWithActiveDisplays(std::shared_ptr<Clock> clock = nullptr);
  ~DisplayLink();
  DisplayLink(const DisplayLink&) = delete;
  DisplayLink& operator=(const DisplayLink&) = delete;

  void setOutputCallback(OutputCallback callback);
  // Hz; a rate that is not positive (unknown) means 60. Takes effect at the next start().
  void setNominalRefreshRate(double hz);
  double nominalRefreshRate() const;

  // False when it runs already.
  bool start();
  void stop();
  bool isRunning() const;
  const DispatchQueuePtr& queue() const { return queue_; }

 private:
  explicit DisplayLink(std::shared_ptr<Clock> clock);
  void tick();

  std::shared_ptr<Clock> clock_;
  DispatchQueuePtr queue_;
  mutable std::mutex mutex_;
  std::shared_ptr<const OutputCallback> callback_;
  double refreshRate_ = kDefaultRefreshRate;
  std::shared_ptr<DispatchTimer> timer_;
};

using DisplayLinkPtr = std::shared_ptr<DisplayLink>;

}  // namespace platform::media
