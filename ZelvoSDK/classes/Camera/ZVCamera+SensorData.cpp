// Sensor data: the client registers itself and its kinds of data with the camera, then sends
// records the camera writes into its recordings.

#include "ZelvoSDK/classes/Camera/Control/Commands/SensorData/ZVRegisterSensorDataFOURCCCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/SensorData/ZVRegisterSensorDeviceNameCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/SensorData/ZVSendSensorDataCommand.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"

void ZVCamera::registerDeviceName(const std::string& name, uint8_t numberOfStreams, ErrorCompletion completion) {
  send(std::make_shared<ZVRegisterSensorDeviceNameCommand>(name, numberOfStreams), std::move(completion));
}

void ZVCamera::registerFOURCC(const std::string& fourCC, uint8_t index, uint8_t stream, uint8_t type, uint8_t typeSize,
                              uint8_t typeCount, bool sticky, ErrorCompletion completion) {
  send(std::make_shared<ZVRegisterSensorDataFOURCCCommand>(fourCC, index, stream, type, typeSize, typeCount, sticky),
       std::move(completion));
}

void ZVCamera::writeSensorData(const platform::Bytes& data, uint8_t index, ErrorCompletion completion) {
  send(std::make_shared<ZVSendSensorDataCommand>(data, index), std::move(completion));
}
