/*
 * Adds identifiers and a framed payload to the addressing of an existing request, and extends the
 * base description with them.
 */
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraMutableRequest.h"

#include <cinttypes>
#include <cstdio>

// Copies the target's addressing, so the new request does not depend on the target's lifetime. The
// payload is taken by value and moved in.
ZVBLECameraMutableRequest::ZVBLECameraMutableRequest(const ZVBLECameraRequest& target, uint64_t featureId,
                                                     uint64_t commandId, uint64_t responseId, platform::Bytes data)
    : ZVBLECameraRequest(target.peripheral(), target.characteristicUUIDs(), target.responseCharacteristicUUID(),
                         target.serviceUUID()),
      featureId_(featureId),
      commandId_(commandId),
      responseId_(responseId),
      data_(std::move(data)) {}

std::string ZVBLECameraMutableRequest::description() const {
  char tail[128];
  // Identifiers print with at least two hex digits: 5 becomes 0x05.
  std::snprintf(tail, sizeof tail,
                ", featureId: 0x%02" PRIX64 ", commandId: 0x%02" PRIX64 ", responseId: 0x%02" PRIX64 ", data: %zu bytes >",
                featureId_, commandId_, responseId_, data_.size());
  return describeFields("ZVBLECameraMutableRequest") + tail;
}
