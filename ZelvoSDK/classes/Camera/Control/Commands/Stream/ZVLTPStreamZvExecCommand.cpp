/*
 * Describes a preview request on the "/zv/zvExec" path and supplies its start or stop action.
 * Legacy and BLE are answered with fixed refusal texts.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVLTPStreamZvExecCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_Preview,
    .legacyRefusal = "Legacy live stream not implemented.",
    .bleRefusal = "BLE live stream not supported.",
    .control = ZVControlForm{.path = "/zv/zvExec",
                             .query = {{"p1", "zvStreamA9"}, "c1"},
                             .requiresDictionary = true},
};

}  // namespace

const ZVCommandDescription& ZVLTPStreamZvExecCommand::description() const { return kDescription; }

ZVRequestArguments ZVLTPStreamZvExecCommand::controlArguments() const {
  // This fills "c1", the query item left open in the description, next to the fixed p1=zvStreamA9.
  return {.query = {startStream_ ? "restart" : "stop"}};
}
