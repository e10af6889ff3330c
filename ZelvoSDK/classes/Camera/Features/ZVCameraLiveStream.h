#pragma once
// The camera's own RTMP live stream as a feature: sets it up to an "rtmp" or "rtmps" address
// (the scheme compared in lower case picks the secure set-up), tears it down, and mirrors what
// the camera reports of it (state, elapsed time, bit rate, error, availability), telling its
// delegate of every change. Not available while the camera films with both lenses: set-up and
// tear-down then fail with SDK error 8 and send nothing. Supported when the camera advertises the
// live-stream set-up command.
//
// Threads: the mirrored values are read and written under a mutex; status changes arrive on the
// posting thread (the main queue); delegate calls go to the main queue. The address, which holds
// the stream key, is never logged.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeature.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraLiveStreamDelegate.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVServerTrustValidator.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/net/URL.h"

class ZVCommand;

class ZVCameraLiveStream : public ZVCameraFeature, public std::enable_shared_from_this<ZVCameraLiveStream> {
 public:
  static constexpr std::string_view kClassName = "ZVCameraLiveStream";
  using ErrorCompletion = std::function<void(platform::ErrorPtr error)>;

  // Made through the feature manager (the factory starts the observation).
  static std::shared_ptr<ZVCameraLiveStream> create(const std::shared_ptr<ZVCamera>& camera);
  static void registerFeatureClass();
  ~ZVCameraLiveStream() override;

  bool isSupported() const override;

  // The completion gets the set-up's or tear-down's error, none on success.
  void configureWithURL(const std::optional<platform::URL>& url, uint64_t streamResolution, bool saveStream,
                        ErrorCompletion completion);
  void invalidateWithCompletion(ErrorCompletion completion);

  // 0 none yet, 1 idle, 2 configuring, 3 ready, 4 streaming, 5 ended, 6 reconnecting.
  uint64_t status() const;
  std::optional<platform::Value> elapsedTime() const;
  int64_t bitRate() const;
  platform::ErrorPtr error() const;
  bool isLiveStreamAvailable() const;
  bool isSavingStream() const;
  void setSaveStream(bool saveStream);
  bool isServerTrustValidationEnabled() const;
  void setServerTrustValidationEnabled(bool enabled);
  std::shared_ptr<ZVServerTrustValidator> serverTrustValidator() const;
  std::shared_ptr<ZVCameraLiveStreamDelegate> delegate() const;
  void setDelegate(std::weak_ptr<ZVCameraLiveStreamDelegate> delegate);

  bool isSecureLiveStreamSupported() const;
  bool saveStreamSupported() const;
  platform::Value::Array supportedResolutions() const;

  // An error of the live-stream domain for a code the camera reports; none for 0.
  static platform::ErrorPtr errorWithLiveStreamErrorCode(int64_t code);

  void cameraStatusChanged(const platform::Notification& notification);

 private:
  explicit ZVCameraLiveStream(const std::shared_ptr<ZVCamera>& camera);

  void start();
  bool availableNow() const;
  void processLiveStreamCommand(const std::shared_ptr<ZVCommand>& command, ErrorCompletion completion);
  void report(void (ZVCameraLiveStreamDelegate::*call)(ZVCameraLiveStream&));

  mutable std::mutex mutex_;
  uint64_t status_ = 0;                                           // guarded by mutex_
  std::optional<platform::Value> elapsedTime_;                    // guarded by mutex_
  int64_t bitRate_ = 0;                                           // guarded by mutex_
  platform::ErrorPtr error_;                                      // guarded by mutex_
  bool liveStreamAvailable_ = true;                               // guarded by mutex_
  bool saveStream_ = false;                                       // guarded by mutex_
  bool serverTrustValidationEnabled_ = false;                     // guarded by mutex_
  std::shared_ptr<ZVServerTrustValidator> serverTrustValidator_;  // guarded by mutex_
  std::weak_ptr<ZVCameraLiveStreamDelegate> delegate_;            // guarded by mutex_
  platform::NotificationCenter::Token observer_ = 0;
};
