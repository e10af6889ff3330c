/*
 * Builds wake-up reasons as shared, immutable objects and renders them as one line of text. The
 * text includes the object's address, so two equal reasons print differently.
 */
#include "ZelvoSDK/classes/Models/Values/ZVCameraWakeUpReason.h"

#include <cstdio>

std::shared_ptr<const ZVCameraWakeUpReason> ZVCameraWakeUpReason::cameraWakeUpReasonWithValue(
    int64_t value, uint64_t event, uint64_t numberOfBLEConnections, uint64_t numberOfWiFiConnections,
    uint64_t numberOfRCConnections) {
  return std::make_shared<const ZVCameraWakeUpReason>(value, event, numberOfBLEConnections, numberOfWiFiConnections,
                                                      numberOfRCConnections);
}

std::string ZVCameraWakeUpReason::description() const {
  char text[192];
  // The longest result fits: 64 fixed characters, an 18-character address and five numbers of up
  // to 20 make 182, plus the terminator. The casts match the formats where int64_t is long.
  std::snprintf(text, sizeof text,
                "<ZVCameraWakeUpReason: %p, value: %lld, event: %llu, BLE: %llu, Wi-Fi: %llu, RC: %llu>",
                static_cast<const void*>(this), static_cast<long long>(value_), static_cast<unsigned long long>(event_),
                static_cast<unsigned long long>(numberOfBLEConnections_),
                static_cast<unsigned long long>(numberOfWiFiConnections_),
                static_cast<unsigned long long>(numberOfRCConnections_));
  return text;
}
