/*
 * Describes an HTTP request without query keys whose reply is kept as data and must contain bytes,
 * so the class needs no reply handling.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Calibration/ZVCalibrationGetCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_CalibrationFileGet,
    .control = ZVControlForm{.path = "/zv/zvControl/getCalData", .reply = ZVControlReply::Data, .requiresBytes = true},
};

}  // namespace

const ZVCommandDescription& ZVCalibrationGetCommand::description() const { return kDescription; }
