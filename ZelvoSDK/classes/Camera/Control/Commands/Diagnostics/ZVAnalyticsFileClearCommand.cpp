/*
 * Describes clearing the analytics file as one HTTP control path without a query; no legacy or BLE
 * form is set.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Diagnostics/ZVAnalyticsFileClearCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_AnalyticsFileClear,
    .control = ZVControlForm{.path = "/zv/zvControl/analytics/clear"},
};

}  // namespace

const ZVCommandDescription& ZVAnalyticsFileClearCommand::description() const { return kDescription; }
