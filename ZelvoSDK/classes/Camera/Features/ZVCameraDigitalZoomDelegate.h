#pragma once
// Hears the camera's digital zoom change. Every call is asynchronous on the main queue and takes
// the feature; all are optional.

class ZVCameraDigitalZoom;

class ZVCameraDigitalZoomDelegate {
 public:
  virtual ~ZVCameraDigitalZoomDelegate() = default;

  virtual void digitalZoomDidBecomeEnabled(ZVCameraDigitalZoom&) {}
  virtual void digitalZoomDidBecomeDisabled(ZVCameraDigitalZoom&) {}
  virtual void digitalZoomLevelDidChange(ZVCameraDigitalZoom&) {}
};
