#pragma once
// The link work of a write-and-wait request, the one observe-then-write sequence of the BLE
// requests (ZVBLECameraRequestOperation and its command form, ZVBLECameraRequestAsyncTask):
// switches notifications on for the response characteristic, then hands every 20-byte packet of
// the framed request (or the request's bytes as one value) to the peripheral at once, restarts
// the response timer at every sign of life (a successful write, any value on the response
// characteristic) and passes each value on. A request without a response characteristic is only
// written. Its owner decides what an answer is.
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
    // Optional: one write acknowledged, after the timer was restarted.
    std::function<void()> written = nullptr;
  };

  enum class Writing {
    Packets,   // the request's bytes are a framed stream, written in 20-byte packets
    OneValue,  // the request's bytes are written as they are, as one value
  };

  // `request` has a characteristic to write; `logPrefix` starts every log line. A timeout of 0
  // runs no response timer: the owner waits as long as it likes.
  static std::shared_ptr<ZVBLERequestExchange> create(std::shared_ptr<const ZVBLECameraMutableRequest> request,
                                                      double timeout, std::string logPrefix, Handlers handlers,
                                                      Writing writing = Writing::Packets);

  // Observes under `observer`, the owner's name.
  void start(std::weak_ptr<const void> observer);
  // Stops the timer and removes the observer; later callbacks are dropped.
  void stop();
  bool isTimerRunning() const { return timer_.isRunning(); }
  const std::string& logPrefix() const { return logPrefix_; }

 private:
  ZVBLERequestExchange(std::shared_ptr<const ZVBLECameraMutableRequest> request, double timeout, std::string logPrefix,
                       Handlers handlers, Writing writing);
  void write(platform::Bytes value);

  void writePackets();
  void onNotification(std::optional<platform::Bytes> value, const platform::ErrorPtr& error);
  void resetTimer();
  bool ignoresLink() const { return stopped_ || (handlers_.isCancelled && handlers_.isCancelled()); }

  const std::shared_ptr<const ZVBLECameraMutableRequest> request_;
  const double timeout_;
  const std::string logPrefix_;
  const Handlers handlers_;
  const Writing writing_;
  std::weak_ptr<const void> observer_;
  bool observing_ = false;
  bool stopped_ = false;
  ZVBLEResponseTimer timer_;
};
