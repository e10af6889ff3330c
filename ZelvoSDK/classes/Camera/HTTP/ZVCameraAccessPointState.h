#pragma once
// What the HTTP control API sender reads of its camera when the camera's status changes: whether
// its Wi-Fi access point is powered and whether its application core runs. The camera implements
// it; the sender holds it weakly. Read on the thread that posts the camera's notifications.

#include <cstdint>

class ZVCameraAccessPointState {
 public:
  virtual ~ZVCameraAccessPointState() = default;

  // The access point's power status (status id 69); non-zero means an access point to use.
  virtual int64_t wifiPowerStatus() const = 0;
  // The camera's application core is active (status id 104).
  virtual bool isLinuxActive() const = 0;
};
