/*
 * Switches a legacy camera's preview with two chained requests. The override sends the preview
 * operation first, and that request's callback sends the feeder request, whose form is the one in
 * the description. The start flag decides both: a byte for the first, a word for the second.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVLTPStreamZvExecLegacyCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVLegacyCommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyCommandSender.h"

namespace {

// Kept apart from the description, which holds one legacy form; the override below is what sends
// it.
constexpr ZVLegacyForm kPreviewForm{.path = "/camera/PV"};

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_Preview,
    // The second request, whose answer the completion receives; kPreviewForm goes first.
    .legacy = ZVLegacyForm{.path = "/zv/zvExec",
                           .root = ZVLegacyRoot::Boss,
                           .query = {{"p1", "zvTsFeeder"}, {"a1", ""}, "c1", {"p2", "zvStream"}, {"a2", ""}, "c2"},
                           .reply = ZVLegacyReply::JSON,
                           .requiresDictionary = true},
    .bleRefusal = "BLE live stream not supported.",
    .controlRefusal = "Legacy live stream not implemented.",
};

}  // namespace

const ZVCommandDescription& ZVLTPStreamZvExecLegacyCommand::description() const { return kDescription; }

ZVRequestArguments ZVLTPStreamZvExecLegacyCommand::legacyArguments() const {
  const char* action = startStream_ ? "restart" : "stop";
  // The action appears twice because both "c1" and "c2" are left open in the query; the other four
  // items have fixed values.
  return {.query = {action, action}};
}

void ZVLTPStreamZvExecLegacyCommand::executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                                                    ZVCommandCompletionBlock completionBlock) {
  // Built now and captured by value, so the callback doesn't use this object, which may be gone by
  // the time the first answer arrives.
  const ZVRequestArguments feeder = legacyArguments();
  const ZVRequestArguments preview{.bytes = {startStream_ ? uint8_t{2} : uint8_t{0}}};
  // The callback ignores the first response, so a failure there doesn't stop the second request.
  // It also holds the sender, keeping it alive between the two.
  ZVLegacyCommandExecutor::execute(
      kPreviewForm, preview, sender,
      [sender, feeder, completionBlock = std::move(completionBlock)](const ZVCommandResponsePtr&) {
        ZVLegacyCommandExecutor::execute(kDescription, feeder, sender, completionBlock);
      });
}
