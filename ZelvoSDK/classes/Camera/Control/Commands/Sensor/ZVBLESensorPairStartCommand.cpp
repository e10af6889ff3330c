#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorPairStartCommand.h"

#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorReplyReader.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_SensorPairStart,
    .control = ZVControlForm{.path = "/zv/zvControl/command/ble/pair/start", .query = {"device", "address_type"}},
};

}  // namespace

const ZVCommandDescription& ZVBLESensorPairStartCommand::description() const { return kDescription; }

ZVRequestArguments ZVBLESensorPairStartCommand::controlArguments() const {
  if (!result_) return ZVBLESensorReplyReader::missingParameter("Scan result parameter required");
  return {.query = {result_->address(), std::to_string(result_->addressType())}};
}
