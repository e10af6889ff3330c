/*
 * Builds the BLE request for registering sensor data. The code's length is checked first, then the
 * code and six one-byte fields are packed into a single buffer, which ZVSensorDataParameter turns
 * into the request's parameter.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/SensorData/ZVRegisterSensorDataFOURCCCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/SensorData/ZVSensorDataParameter.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_RegisterSensorDataFOURCC,
    .ble = ZVBLEForm::command(3),
};

}  // namespace

const ZVCommandDescription& ZVRegisterSensorDataFOURCCCommand::description() const { return kDescription; }

ZVRequestArguments ZVRegisterSensorDataFOURCCCommand::bleArguments() const {
  // This must precede the copy below, which takes four bytes whatever the string holds. The size
  // counts bytes, not characters.
  if (fourCC_.size() < kCodeLength) {
    return ZVRequestArguments::refused(
        ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidParameter, "FOURCC must have four characters"));
  }
  // The code is one little-endian 32-bit value, so its bytes go out in reading order.
  platform::Bytes parameter(fourCC_.begin(), fourCC_.begin() + kCodeLength);
  // The fields fill offsets 4 to 9, so this order is the wire layout.
  parameter.insert(parameter.end(), {index_, stream_, type_, typeSize_, typeCount_, uint8_t{sticky_ ? uint8_t{1} : uint8_t{0}}});
  return ZVSensorDataParameter::arguments(std::move(parameter));
}
