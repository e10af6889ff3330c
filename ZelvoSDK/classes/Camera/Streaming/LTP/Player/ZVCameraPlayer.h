#pragma once
// The preview player base: it holds the client's wish to stream and follows the camera's
// stream-supported status and its connection loss; it resets the camera's stream window size to
// its default when it starts, and reports status, natural video size and video rotation to its
// delegate on the main queue when they change. It owns no pipeline: it accepts no outputs, and
// every pipeline object an output asks of it is none.
//
// The camera's notifications reach it on the thread that posts them (the main queue); any thread
// may call it. The camera and the delegate are held weakly.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/Outputs/ZVCameraPlayerOutput.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Outputs/ZVCameraPlayerPipeline.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Player/ZVCameraPlayerDelegate.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"

class ZVCamera;

// The stream window size option a starting player puts back.
inline constexpr std::string_view kZVCameraSettingOption_SetupStreamWindowSize_Default = "stream/stream_window_size/0";
inline constexpr std::string_view kZVCameraSettingOption_SetupStreamWindowSizeByIdentifier_Default =
    "setup/stream_window_size/0";

class ZVCameraPlayer : public ZVCameraPlayerPipeline, public std::enable_shared_from_this<ZVCameraPlayer> {
 public:
  // Observes the camera's status changes and connection loss until it is released.
  static std::shared_ptr<ZVCameraPlayer> create(const std::shared_ptr<ZVCamera>& camera);
  ~ZVCameraPlayer() override;

  // Resets the stream window size, then wants the stream.
  void start();
  void stop();
  void pause();
  bool canAddOutput(const ZVCameraPlayerOutput&) const { return false; }
  void addOutput(const std::shared_ptr<ZVCameraPlayerOutput>&) {}
  void removeOutput(const std::shared_ptr<ZVCameraPlayerOutput>&) {}

  uint64_t status() const;
  void setStatus(uint64_t status);
  ZVCameraPlayerVideoSize naturalVideoSize() const;
  void setNaturalVideoSize(ZVCameraPlayerVideoSize size);
  uint64_t videoRotation() const;
  void setVideoRotation(uint64_t rotation);
  bool applicationWantsStreaming() const { return applicationWantsStreaming_.load(); }
  void setApplicationWantsStreaming(bool wants) { applicationWantsStreaming_.store(wants); }
  platform::ErrorPtr error() const;
  void setError(platform::ErrorPtr error);
  // A view object of the client's, stored only.
  std::shared_ptr<void> videoView() const;
  void setVideoView(std::shared_ptr<void> view);
  std::shared_ptr<ZVCameraPlayerDelegate> delegate() const;
  void setDelegate(std::weak_ptr<ZVCameraPlayerDelegate> delegate);
  std::shared_ptr<ZVCamera> camera() const { return camera_.lock(); }

  void cameraStatusChanged(const platform::Notification& notification);
  void cameraConnectionLost(const platform::Notification& notification);
  void resetStreamWindowSizeToDefault();

 private:
  explicit ZVCameraPlayer(const std::shared_ptr<ZVCamera>& camera) : camera_(camera) {}
  void observe(const std::shared_ptr<ZVCamera>& camera);
  // Stores a changed value; false when it was equal.
  template <class T>
  bool store(T ZVCameraPlayer::*field, const T& value) {
    std::lock_guard lock(mutex_);
    if (this->*field == value) return false;
    this->*field = value;
    return true;
  }
  // Queues the delegate's operation on the main queue, when there is a delegate.
  void report(std::function<void(ZVCameraPlayerDelegate&, ZVCameraPlayer&)> call);

  std::weak_ptr<ZVCamera> camera_;
  std::atomic<bool> applicationWantsStreaming_{false};
  mutable std::mutex mutex_;
  std::weak_ptr<ZVCameraPlayerDelegate> delegate_;
  uint64_t status_ = 0;
  uint64_t videoRotation_ = 0;
  ZVCameraPlayerVideoSize naturalVideoSize_;
  platform::ErrorPtr error_;
  std::shared_ptr<void> videoView_;
  platform::NotificationCenter::Token statusToken_ = 0;
  platform::NotificationCenter::Token lostToken_ = 0;
};
