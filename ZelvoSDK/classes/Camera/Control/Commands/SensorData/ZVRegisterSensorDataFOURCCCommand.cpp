#include "ZelvoSDK/classes/Camera/Control/Commands/SensorData/ZVRegisterSensorDataFOURCCCommand.h"

#include <algorithm>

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
  // Anything else would register the data under a code the caller did not give.
  const bool ascii = std::all_of(fourCC_.begin(), fourCC_.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (fourCC_.size() != kCodeLength || !ascii) {
    return ZVRequestArguments::refused(
        ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidParameter, "FOURCC must have four characters"));
  }
  // The code is one little-endian 32-bit value, so its bytes go out in reading order.
  platform::Bytes parameter(fourCC_.begin(), fourCC_.end());
  parameter.insert(parameter.end(), {index_, stream_, type_, typeSize_, typeCount_, uint8_t{sticky_ ? uint8_t{1} : uint8_t{0}}});
  return ZVSensorDataParameter::arguments(std::move(parameter));
}
