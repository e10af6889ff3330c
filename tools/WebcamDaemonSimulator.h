#pragma once
// A simulated webcam daemon for tests and the demo: serves the daemon protocol on a Unix socket,
// keeps a camera state (0 to 9, as the daemon reports it), the preferred resolution, the lens and
// the renderer switch, and posts "cameraEvent" whenever the state changes. Start and pause move
// the state between 6 (running) and 7 (paused); a kill drops every client link, as the daemon's
// exit would, and comes back with the state it started with (the resolution is kept). With the
// arrival story on, a camera arrives after the start and after every kill: states 1 to 6, one a
// second on the process clock, as a camera is plugged in, connects and starts its webcam. Calls
// are recorded once they have taken effect, with the number of the client link they came on: the
// last kRecordedCalls of them, and a count of every call, so that a long run keeps its memory.
// Thread-safe.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/ZelvoWebcamDaemonProtocol.h"
#include "platform/xpc/DarwinNotificationCenter.h"
#include "platform/xpc/XPCListener.h"
#include "tools/WebcamRoad.h"

class WebcamDaemonSimulator : public ZelvoWebcamDaemonProtocol,
                              public std::enable_shared_from_this<WebcamDaemonSimulator> {
 public:
  struct Options {
    std::string socketPath;
    std::filesystem::path notificationDirectory;
    uint64_t initialState = 0;
    uint64_t preferredResolution = 0;
    bool cameraArrives = false;  // the arrival story, as the demo tells it
    // A camera to drive for real through the camera SDK: once the story's webcam runs (and again
    // on every start), it connects and starts the webcam; pause and kill stop it.
    std::optional<WebcamRoad::Options> camera;
  };
  // The states the arrival story goes through, one a second.
  static constexpr uint64_t kArrivalStory[] = {1, 2, 3, 4, 5, 6};
  static constexpr size_t kRecordedCalls = 4096;
  struct Call {
    uint64_t client;
    std::string selector;
    platform::Value::Array arguments;
  };

  // Null with `error` set when the socket can't be bound.
  static std::shared_ptr<WebcamDaemonSimulator> create(Options options, platform::ErrorPtr* error = nullptr);
  ~WebcamDaemonSimulator() override;

  // The protocol, as the daemon serves it.
  void startWebCam() override;
  void pauseWebCam() override;
  void enableRenderer(bool enable) override;
  void setFOV(uint64_t lens) override;
  void getCameraStatus(UnsignedReply reply) override;
  void getPreferedResolution(UnsignedReply reply) override;
  void setPreferedResolution(uint64_t resolution) override;
  void killDaemon() override;
  void getAnalyticEvent(AnalyticEventReply reply) override;
  uint64_t preferedResolution() override;

  // Scripting.
  void setState(uint64_t state);  // posts "cameraEvent"
  uint64_t state() const;
  // The calls recorded since the last clearCalls, oldest first: the last kRecordedCalls.
  std::vector<Call> calls() const;
  std::vector<std::string> selectors() const;
  // Every call since the last clearCalls, recorded or not.
  size_t callCount() const;
  void clearCalls();
  // Waits (real time, as a safety net only) until `count` calls have arrived since the last clearCalls.
  bool waitForCalls(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  size_t acceptedCount() const { return listener_->acceptedCount(); }
  bool rendererEnabled() const;
  uint64_t lens() const;
  size_t killCount() const;
  // Called after every call and state change of the story, with a line for a log.
  void setCallObserver(std::function<void(const std::string& line)> observer);

 private:
  explicit WebcamDaemonSimulator(Options options);
  void playArrival();
  // On the main queue, when there is a camera to drive.
  void startRoad();
  void stopRoad();
  void handle(uint64_t client, const std::string& selector, const platform::Value::Array& arguments,
              const platform::XPCListener::Reply& reply);
  void post();

  const Options options_;
  std::shared_ptr<platform::XPCListener> listener_;
  platform::DarwinNotificationCenter notifications_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  uint64_t state_;
  uint64_t resolution_;
  uint64_t lens_ = 0;
  bool renderer_ = false;
  size_t kills_ = 0;
  uint64_t story_ = 0;  // which telling of the arrival story may still change the state
  std::deque<Call> calls_;
  size_t callCount_ = 0;
  std::function<void(const std::string&)> observer_;
  std::shared_ptr<WebcamRoad> road_;  // on the main queue
};
