/*
 * Describes the preview request of the HTTP control API and supplies its one variable part, the
 * start or stop action. Legacy and BLE are answered with fixed refusal texts.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVLTPStreamZvControlCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_Preview,
    .legacyRefusal = "Legacy live stream not implemented.",
    .bleRefusal = "BLE live stream not supported.",
    .control = ZVControlForm{.path = "/zv/zvControl/execute",
                             .query = {{"p1", "zvStream"}, "c1"},
                             .requiresDictionary = true},
};

}  // namespace

const ZVCommandDescription& ZVLTPStreamZvControlCommand::description() const { return kDescription; }

ZVRequestArguments ZVLTPStreamZvControlCommand::controlArguments() const {
  // The value fills "c1", the one query item without a fixed value; starting gives p1=zvStream and
  // c1=restart.
  return {.query = {startStream_ ? "restart" : "stop"}};
}
