#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorGetScanResultsCommand.h"

#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorReplyReader.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVControlCommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorParser.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_SensorGetScanResults,
    .control = ZVControlForm{.path = "/zv/zvControl/command/ble/scan/list", .query = {"p"}},
};

}  // namespace

const ZVCommandDescription& ZVBLESensorGetScanResultsCommand::description() const { return kDescription; }

ZVRequestArguments ZVBLESensorGetScanResultsCommand::controlArguments() const { return {.query = {index_ ? std::optional(std::to_string(*index_)) : std::nullopt}}; }

void ZVBLESensorGetScanResultsCommand::executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                               ZVCommandCompletionBlock completionBlock) {
  ZVControlCommandExecutor::execute(
      kDescription, controlArguments(), sender,
      ZVBLESensorReplyReader::completion(std::move(completionBlock),
          [](const platform::Value& dictionary) {
            platform::ErrorPtr error;
            auto page = ZVBLESensorParser::parseScanResponseWithDictionary(dictionary, &error);
            return ZVBLESensorReplyReader::parsed(page ? platform::Value::object(page) : platform::Value(), error);
          }));
}
