/*
 * Describes the version 2 preview request of the HTTP control API, whose query has two variable
 * items, the protocol and the action. Legacy and BLE have refusal texts instead of a form.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVLTPStreamZvControlWithVariableLengthCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_PreviewV2,
    .legacyRefusal = "Legacy live stream v2 not supported.",
    .bleRefusal = "BLE live stream v2 not supported.",
    .control = ZVControlForm{.path = "/zv/zvControl/execute",
                             .query = {{"p1", "zvStream"}, "a1", "c1"},
                             .requiresDictionary = true},
};

}  // namespace

const ZVCommandDescription& ZVLTPStreamZvControlWithVariableLengthCommand::description() const { return kDescription; }

ZVRequestArguments ZVLTPStreamZvControlWithVariableLengthCommand::controlArguments() const {
  if (startStream_) return {.query = {"proto_v2", "restart"}};
  // Values are matched to "a1" and "c1" by position. The empty first slot leaves "a1" unset and
  // keeps "stop" on "c1".
  return {.query = {std::nullopt, "stop"}};
}
