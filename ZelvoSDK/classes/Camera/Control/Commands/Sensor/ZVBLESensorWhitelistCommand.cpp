/*
 * Supplies the path and the page parser for the whitelist; the base class adds the optional index,
 * sends the request and runs the reader on a dictionary reply.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorWhitelistCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorParser.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_SensorWhitelist,
    .control = ZVControlForm{.path = "/zv/zvControl/command/ble/whitelist/list", .query = {"p"}},
};

}  // namespace

const ZVCommandDescription& ZVBLESensorWhitelistCommand::description() const { return kDescription; }

// Page and error can both be set here, when a bad device cuts the page short. Both must reach
// parsed(), which keeps the partial page with the error.
ZVBLESensorReplyReader::Reader ZVBLESensorWhitelistCommand::pageReader() const {
  return [](const platform::Value& dictionary) {
    platform::ErrorPtr error;
    auto page = ZVBLESensorParser::parseWhitelistResponseWithDictionary(dictionary, &error);
    return ZVBLESensorReplyReader::parsed(page ? platform::Value::object(page) : platform::Value(), error);
  };
}
