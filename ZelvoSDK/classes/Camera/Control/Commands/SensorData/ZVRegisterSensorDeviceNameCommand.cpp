/*
 * Packs the stream count and the device name into one BLE parameter. The length limit is left to
 * ZVSensorDataParameter, which refuses the request if the packed bytes exceed it.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/SensorData/ZVRegisterSensorDeviceNameCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/SensorData/ZVSensorDataParameter.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_RegisterSensorDeviceName,
    .ble = ZVBLEForm::command(2),
};

}  // namespace

const ZVCommandDescription& ZVRegisterSensorDeviceNameCommand::description() const { return kDescription; }

ZVRequestArguments ZVRegisterSensorDeviceNameCommand::bleArguments() const {
  // The count takes one of the 255 bytes: a 254-byte name just fits, and 255 gives 256 and is
  // refused.
  platform::Bytes parameter{numberOfStreams_};
  parameter.insert(parameter.end(), name_.begin(), name_.end());
  return ZVSensorDataParameter::arguments(std::move(parameter));
}
