/*
 * Packs a stream index and the caller's data into one BLE parameter, leaving the length check to
 * ZVSensorDataParameter.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/SensorData/ZVSendSensorDataCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/SensorData/ZVSensorDataParameter.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_SendSensorData,
    .ble = ZVBLEForm::command(1),
};

}  // namespace

const ZVCommandDescription& ZVSendSensorDataCommand::description() const { return kDescription; }

ZVRequestArguments ZVSendSensorDataCommand::bleArguments() const {
  // The index goes first, ahead of data of variable length; empty data still yields a one-byte
  // parameter.
  platform::Bytes parameter{index_};
  parameter.insert(parameter.end(), data_.begin(), data_.end());
  return ZVSensorDataParameter::arguments(std::move(parameter));
}
