#pragma once
// The link work of a write-and-wait request, shared by ZVBLECameraCommandRequestOperation and
// ZVBLECameraRequestAsyncTask: switches notifications on for the response characteristic, then
// hands every 20-byte packet of the framed request to the peripheral at once, restarts the
// response timer at every sign of life (a successful packet write, any value on the response
// characteristic) and passes each value on. Its owner decides what an answer is.
// Created, started and stopped on the main queue, where all its callbacks run.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ZelvoSDK/classes/Camera/BLE/Operations/ZVBLEResponseTimer.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Error.h"

class ZVBLECameraMutableRequest;

class ZVBLERequestExchange : public std::enable_shared_from_this<ZVBLERequestExchange> {
 public:
  struct Handlers {
    // The owner has ended or was cancelled: switch-on results, write results and values are
    // ignored from then on (the response timer still reports).
    std::function<bool()> isCancelled;
    // Notifications refused, a packet write failed, a notification carried an error, or the
    // response timer fired (SDK error 3).
    std::function<void(const platform::ErrorPtr& error)> fail;
    // One value of the response characteristic, after the timer was restarted.
    std::function<void(const std::optional<platform::Bytes>& value)> receive;
  };

  // `request` has a response characteristic and a characteristic to write; `logPrefix` starts
  // every log line.
  static std::shared_ptr<ZVBLERequestExchange> create(std::shared_ptr<const ZVBLECameraMutableRequest> request,
                                                      double timeout, std::string logPrefix, Handlers handlers);

  // Observes under `observer`, the owner's name.
  void start(std::weak_ptr<const void> observer);
  // Stops the timer and removes the observer; later callbacks are dropped.
  void stop();
  bool isTimerRunning() const { return timer_.isRunning(); }
  const std::string& logPrefix() const { return logPrefix_; }

 private:
  ZVBLERequestExchange(std::shared_ptr<const ZVBLECameraMutableRequest> request, double timeout, std::string logPrefix,
                       Handlers handlers);

  void writePackets();
  void onNotification(std::optional<platform::Bytes> value, const platform::ErrorPtr& error);
  void resetTimer();
  bool ignoresLink() const { return stopped_ || (handlers_.isCancelled && handlers_.isCancelled()); }

  const std::shared_ptr<const ZVBLECameraMutableRequest> request_;
  const double timeout_;
  const std::string logPrefix_;
  const Handlers handlers_;
  std::weak_ptr<const void> observer_;
  bool observing_ = false;
  bool stopped_ = false;
  ZVBLEResponseTimer timer_;
};
