#pragma once
// Hears what the camera's own live stream does. Every call is asynchronous on the main queue and
// takes the feature; all are optional.

class ZVCameraLiveStream;

class ZVCameraLiveStreamDelegate {
 public:
  virtual ~ZVCameraLiveStreamDelegate() = default;

  virtual void liveStreamStatusDidChange(ZVCameraLiveStream&) {}
  virtual void liveStreamElapsedTimeChanged(ZVCameraLiveStream&) {}
  virtual void liveStreamBitRateChanged(ZVCameraLiveStream&) {}
  virtual void liveStreamDidFail(ZVCameraLiveStream&) {}
  virtual void liveStreamDidBecomeAvailable(ZVCameraLiveStream&) {}
  virtual void liveStreamDidBecomeUnavailable(ZVCameraLiveStream&) {}
};
