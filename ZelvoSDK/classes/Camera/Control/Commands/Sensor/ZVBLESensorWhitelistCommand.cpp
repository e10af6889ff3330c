#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorWhitelistCommand.h"

#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorReplyReader.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVControlCommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorParser.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_SensorWhitelist,
    .control = ZVControlForm{.path = "/zv/zvControl/command/ble/whitelist/list", .query = {"p"}},
};

}  // namespace

const ZVCommandDescription& ZVBLESensorWhitelistCommand::description() const { return kDescription; }

ZVRequestArguments ZVBLESensorWhitelistCommand::controlArguments() const { return {.query = {index_ ? std::optional(std::to_string(*index_)) : std::nullopt}}; }

void ZVBLESensorWhitelistCommand::executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                               ZVCommandCompletionBlock completionBlock) {
  ZVControlCommandExecutor::execute(
      kDescription, controlArguments(), sender,
      ZVBLESensorReplyReader::completion(std::move(completionBlock),
          [](const platform::Value& dictionary) {
            platform::ErrorPtr error;
            auto page = ZVBLESensorParser::parseWhitelistResponseWithDictionary(dictionary, &error);
            return ZVBLESensorReplyReader::parsed(page ? platform::Value::object(page) : platform::Value(), error);
          }));
}
