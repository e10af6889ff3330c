/*
 * Works like the calibration file command but on its own path: no query keys, a data reply, and
 * bytes required in it.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Calibration/ZVGeoCalibrationGetCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_GeoCalibrationGet,
    .control = ZVControlForm{.path = "/zv/zvControl/getGeoCal", .reply = ZVControlReply::Data, .requiresBytes = true},
};

}  // namespace

const ZVCommandDescription& ZVGeoCalibrationGetCommand::description() const { return kDescription; }
