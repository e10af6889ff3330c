#pragma once
// A sensor on the camera's whitelist of paired sensors, with its pairing flags. Immutable: any
// thread.

#include "ZelvoSDK/classes/Models/Values/ZVBLESensor.h"

class ZVBLEPairedSensor : public ZVBLESensor {
 public:
  ZVBLEPairedSensor(std::string name, std::string address, bool pinProtected, bool connected, bool autoConnectEnabled)
      : ZVBLESensor(std::move(name), std::move(address)),
        pinProtected_(pinProtected),
        connected_(connected),
        autoConnectEnabled_(autoConnectEnabled) {}

  bool pinProtected() const { return pinProtected_; }
  bool connected() const { return connected_; }
  bool autoConnectEnabled() const { return autoConnectEnabled_; }

  std::string description() const override;

 private:
  bool pinProtected_;
  bool connected_;
  bool autoConnectEnabled_;
};
