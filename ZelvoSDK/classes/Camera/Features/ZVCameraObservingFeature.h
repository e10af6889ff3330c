#pragma once
// What the small camera features share: sending one command through the camera with only its
// error handed on, following the camera's status change notifications, and telling a delegate
// asynchronously on the main queue. Observation starts once the feature is owned by a shared
// pointer (createObserving does both) and ends with the feature; features that only send never
// start it.

#include <functional>
#include <memory>
#include <string_view>

#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeature.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"

class ZVCommand;

class ZVCameraObservingFeature : public ZVCameraFeature,
                                 public std::enable_shared_from_this<ZVCameraObservingFeature> {
 public:
  using ErrorCompletion = std::function<void(platform::ErrorPtr error)>;

  ~ZVCameraObservingFeature() override;

  // Called with every status change notification of the feature's camera, on the posting thread.
  virtual void cameraStatusChanged(const platform::Notification&) {}

  // A feature that follows its camera: made, then observing. Its class names this base a friend
  // when its constructor is private.
  template <class Feature>
  static std::shared_ptr<Feature> createObserving(const std::shared_ptr<ZVCamera>& camera) {
    auto feature = std::shared_ptr<Feature>(new Feature(camera));
    feature->startObservingCameraStatus();
    return feature;
  }
  template <class Feature>
  static void registerObservingFeatureClass() {
    ZVCameraFeatureManager::registerFeatureClass(std::string(Feature::kClassName),
                                                 [](const std::shared_ptr<ZVCamera>& camera) {
                                                   return std::static_pointer_cast<ZVCameraFeature>(
                                                       createObserving<Feature>(camera));
                                                 });
  }

 protected:
  using ZVCameraFeature::ZVCameraFeature;

  void startObservingCameraStatus();
  // The completion (which may be empty) gets the response's error; without a camera, SDK error 7.
  void sendCommand(const std::shared_ptr<ZVCommand>& command, ErrorCompletion completion) const;

  // Calls the delegate later on the main queue, when both it and the feature still exist.
  template <class Delegate, class Feature>
  static void report(const std::weak_ptr<Delegate>& delegate, const std::shared_ptr<Feature>& feature,
                     void (Delegate::*call)(Feature&)) {
    if (!feature || delegate.expired()) return;
    std::weak_ptr<Feature> weakFeature = feature;
    platform::DispatchQueue::main()->async([delegate, weakFeature, call] {
      const auto target = delegate.lock();
      const auto self = weakFeature.lock();
      if (target && self) ((*target).*call)(*self);
    });
  }

 private:
  platform::NotificationCenter::Token observer_ = 0;
};
