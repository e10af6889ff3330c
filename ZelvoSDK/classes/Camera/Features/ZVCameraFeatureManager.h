#pragma once
// Makes a camera's features on request and keeps each one only while the camera supports it: a
// supported feature is kept for the manager's life and answered again; an unsupported one is
// released at once and made and tested again at the next request.
//
// Feature classes are known by name through a process-wide registry: each feature class
// registers its factory once (the layer that owns the class does so when it loads, so features
// of higher layers such as the webcam or firmware update reach the manager without the camera
// layer knowing them). A class that is not registered gives no feature.
//
// Thread-safe: features are made and tested outside the manager's lock, so a feature may ask its
// camera for other features while it is made; of two threads making the same feature at once,
// the first to store it wins and both get that one.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeature.h"

class ZVCameraFeatureManager {
 public:
  using Factory = std::function<std::shared_ptr<ZVCameraFeature>(const std::shared_ptr<ZVCamera>&)>;

  explicit ZVCameraFeatureManager(const std::shared_ptr<ZVCamera>& camera) : camera_(camera) {}

  // Registers (or replaces) the factory of a feature class.
  static void registerFeatureClass(std::string className, Factory factory);
  // A feature class whose constructor takes the camera.
  template <class Feature>
  static void registerFeatureClass() {
    registerFeatureClass(std::string(Feature::kClassName),
                         [](const std::shared_ptr<ZVCamera>& camera) { return std::make_shared<Feature>(camera); });
  }
  static bool isFeatureClassRegistered(std::string_view className);

  std::shared_ptr<ZVCamera> camera() const { return camera_.lock(); }

  // The kept feature of that class, or a new one when the camera supports it; none otherwise.
  std::shared_ptr<ZVCameraFeature> featureByClass(std::string_view className);
  template <class Feature>
  std::shared_ptr<Feature> featureByClass() {
    return std::dynamic_pointer_cast<Feature>(featureByClass(Feature::kClassName));
  }

 private:
  std::weak_ptr<ZVCamera> camera_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<ZVCameraFeature>, std::less<>> features_;
};
