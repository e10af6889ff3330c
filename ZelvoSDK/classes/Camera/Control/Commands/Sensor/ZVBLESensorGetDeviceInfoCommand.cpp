/*
 * Fetches the details of one whitelisted sensor over the HTTP control API, looked up by its
 * address. The reply's "device" entry goes through ZVBLESensorParser, and the caller gets the
 * resulting sensor object or the parse error.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorGetDeviceInfoCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorParser.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorReplyReader.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVControlCommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_SensorWhitelistDeviceInfo,
    .control = ZVControlForm{.path = "/zv/zvControl/command/ble/whitelist/device", .query = {"address"}},
};

}  // namespace

const ZVCommandDescription& ZVBLESensorGetDeviceInfoCommand::description() const { return kDescription; }

ZVRequestArguments ZVBLESensorGetDeviceInfoCommand::controlArguments() const {
  // Without a sensor there is no address to ask for, so the arguments carry the missing-parameter
  // result in place of a query.
  if (!sensor_) return ZVBLESensorReplyReader::missingParameter("Sensor parameter required");
  return {.query = {sensor_->address()}};
}

void ZVBLESensorGetDeviceInfoCommand::executeWithZVControlCommandSender(
    const std::shared_ptr<ZVControlCommandSender>& sender, ZVCommandCompletionBlock completionBlock) {
  ZVControlCommandExecutor::execute(
      kDescription, controlArguments(), sender,
      ZVBLESensorReplyReader::completion(std::move(completionBlock), [](const platform::Value& dictionary) {
        platform::ErrorPtr error;
        const platform::Value* device = dictionary.find("device");
        // A reply without "device" is parsed as a null value, so the parser handles that case too
        // and the pointer is never dereferenced when null.
        auto sensor = ZVBLESensorParser::parseWhitelistDeviceWithDictionary(device ? *device : platform::Value(), &error);
        return ZVBLESensorReplyReader::parsed(sensor ? platform::Value::object(sensor) : platform::Value(), error);
      }));
}
