#pragma once
// The base of camera features: a group of operations and state that only some cameras have
// (digital zoom, lens control, live streaming, presets, the webcam …). A feature serves one
// camera, which it holds weakly and must expect to be gone; the camera's feature manager makes it
// on first request and keeps it only when isSupported answers true.
//
// Every feature class names itself in a `kClassName` constant (its class name), by which the
// manager finds it, and registers a factory for it with ZVCameraFeatureManager.

#include <memory>
#include <string_view>

class ZVCamera;

class ZVCameraFeature {
 public:
  virtual ~ZVCameraFeature() = default;
  ZVCameraFeature(const ZVCameraFeature&) = delete;
  ZVCameraFeature& operator=(const ZVCameraFeature&) = delete;

  std::shared_ptr<ZVCamera> camera() const { return camera_.lock(); }
  // Whether the camera has what the feature needs; false unless a feature says otherwise.
  virtual bool isSupported() const { return false; }

 protected:
  // The base alone is no feature: only subclasses are made.
  explicit ZVCameraFeature(const std::shared_ptr<ZVCamera>& camera) : camera_(camera) {}

 private:
  std::weak_ptr<ZVCamera> camera_;
};
