/*
 * Supplies the path and the page parser for the scan list; the base class sends the request and
 * runs the reader on a dictionary reply.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorGetScanResultsCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorParser.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_SensorGetScanResults,
    .control = ZVControlForm{.path = "/zv/zvControl/command/ble/scan/list", .query = {"p"}},
};

}  // namespace

const ZVCommandDescription& ZVBLESensorGetScanResultsCommand::description() const { return kDescription; }

// The lambda captures nothing, so it does not depend on the command's lifetime. When parsing
// fails, an empty value goes out beside the error, not an object wrapping a null page.
ZVBLESensorReplyReader::Reader ZVBLESensorGetScanResultsCommand::pageReader() const {
  return [](const platform::Value& dictionary) {
    platform::ErrorPtr error;
    auto page = ZVBLESensorParser::parseScanResponseWithDictionary(dictionary, &error);
    return ZVBLESensorReplyReader::parsed(page ? platform::Value::object(page) : platform::Value(), error);
  };
}
