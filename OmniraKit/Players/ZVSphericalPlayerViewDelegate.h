#pragma once
// The client of a spherical player view: told of status (0 not ready, 1 ready, 2 failed) and rate
// changes and of the end of the media, on the thread of the event that causes them. The optional
// messages do nothing unless overridden.

#include <cstdint>
#include <memory>

class ZVSphericalPlayerViewDelegate {
 public:
  virtual ~ZVSphericalPlayerViewDelegate() = default;
  virtual void statusChanged(int64_t status) = 0;
  virtual void rateChanged(float rate) = 0;
  virtual void playerItemDidReachEnd() = 0;
  virtual void littlePlanetAnimationFinished() {}
  virtual void sphericalPlayerViewTouched() {}
  virtual void userMovedPerspectiveWithTouch() {}
  // The periodic time observer moved (to the keyframing player, the media player or the photo
  // clock); none when the photo clock serves it.
  virtual void periodicTimeObserverChanged(const std::shared_ptr<void>& /*observer*/) {}
};
