#pragma once
// A holder of device-motion angles. This host has no motion sensor, so nothing ever feeds it: it
// keeps its started and paused states and the angles it is given. Used from one thread at a
// time.

#include <memory>

#include "OmniraKit/Players/ZVMotionControlManagerDelegate.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/gpu/SIMD.h"

class ZVMotionControlManager {
 public:
  // Position (0, 0, 0, 1), a queue of its own (never used), started.
  ZVMotionControlManager();

  void start() { started_ = true; }
  void stop() { started_ = false; }
  void pause() { paused_ = true; }
  void resume() { paused_ = false; }
  // Paused: the initial yaw follows the current one minus the difference at the pause; running:
  // the difference is taken.
  void pauseUpdate();

  bool paused() const { return paused_; }
  bool started() const { return started_; }
  float motionLastYaw() const { return motionLastYaw_; }
  void setMotionLastYaw(float v) { motionLastYaw_ = v; }
  float yaw() const { return yaw_; }
  void setYaw(float v) { yaw_ = v; }
  float roll() const { return roll_; }
  void setRoll(float v) { roll_ = v; }
  float pitch() const { return pitch_; }
  void setPitch(float v) { pitch_ = v; }
  float initialPitch() const { return initialPitch_; }
  void setInitialPitch(float v) { initialPitch_ = v; }
  float initialYaw() const { return initialYaw_; }
  void setInitialYaw(float v) { initialYaw_ = v; }
  float initialRoll() const { return initialRoll_; }
  void setInitialRoll(float v) { initialRoll_ = v; }
  float pausedYawDiff() const { return pausedYawDiff_; }
  void setPausedYawDiff(float v) { pausedYawDiff_ = v; }
  std::shared_ptr<ZVMotionControlManagerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ZVMotionControlManagerDelegate> d) { delegate_ = std::move(d); }
  const std::shared_ptr<platform::OperationQueue>& queue() const { return queue_; }
  platform::simd_float4 positionVector() const { return positionVector_; }
  void setPositionVector(platform::simd_float4 v) { positionVector_ = v; }

 private:
  bool paused_ = false;
  bool started_ = false;
  float motionLastYaw_ = 0, yaw_ = 0, roll_ = 0, pitch_ = 0;
  float initialPitch_ = 0, initialYaw_ = 0, initialRoll_ = 0, pausedYawDiff_ = 0;
  std::weak_ptr<ZVMotionControlManagerDelegate> delegate_;
  std::shared_ptr<platform::OperationQueue> queue_;
  platform::simd_float4 positionVector_{0, 0, 0, 1};
};
