#pragma once
// Told of device-motion angles by a ZVMotionControlManager.

class ZVMotionControlManagerDelegate {
 public:
  virtual ~ZVMotionControlManagerDelegate() = default;
  virtual void motionWithYaw(double yaw, double pitch, double roll) = 0;
};
