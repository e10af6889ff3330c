/*
 * Holds a decoded answer and makes the copies that serializers edit. Serializers obtain a mutable
 * copy, change its data or error, and hand it out again as a pointer to const.
 */
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraResponse.h"

#include <cinttypes>
#include <cstdio>

ZVBLECameraResponse::ZVBLECameraResponse(platform::Value data, uint64_t feature, uint64_t identifier,
                                         platform::ErrorPtr error)
    : feature_(feature), identifier_(identifier), error_(std::move(error)) {
  // Tests the member because the parameter has already been moved from. With an error present,
  // data_ stays null.
  if (!error_) data_ = std::move(data);
}

// Value copies are deep; a message or status object in the data's object slot is immutable and
// shared.
std::shared_ptr<ZVBLECameraResponse> ZVBLECameraResponse::copy() const {
  return std::make_shared<ZVBLECameraResponse>(data_, feature_, identifier_, error_);
}

// Gives serializers an object whose setters are public; its pointer converts back to
// ZVBLECameraResponsePtr.
std::shared_ptr<ZVMutableBLECameraResponse> ZVBLECameraResponse::mutableCopy() const {
  return std::make_shared<ZVMutableBLECameraResponse>(data_, feature_, identifier_, error_);
}

std::string ZVBLECameraResponse::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  // Large enough for both numbers at their maximum: 21 fixed characters, two times 20 digits and
  // the terminator make 62.
  char ids[64];
  std::snprintf(ids, sizeof ids, " feature:%" PRIu64 " id:%" PRIu64 " error: ", feature_, identifier_);
  // className is virtual, so a mutable response prints its own type name. The decoded data appears
  // in the text in full.
  return std::string(className()) + " (" + address + ") data: " + (data_.isNull() ? "(null)" : data_.description()) +
         ids + (error_ ? error_->localizedDescription() : "(null)");
}
