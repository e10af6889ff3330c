/*
 * Sends a power-off and a power-on sequence to the camera. Over BLE the two encoded policies
 * travel as separate requests, the second started from the first one's completion; for the HTTP
 * control API controlArguments() supplies both as Base64 query values. The caller's completion
 * block runs once, with either the suspend error or the outcome of the resume request.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Power/ZVSetPowerPolicyCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVBLECommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"
#include "platform/foundation/Base64.h"

namespace {

constexpr size_t kBase64LineLength = 64;

constexpr ZVBLEForm kSuspendSequenceForm =
    ZVBLEForm::protoBuf(ZVBLEChannel::NetworkManagement, ZVProtoBufIdentifiers::kWirelessManagementFeatureId, 0x02);
constexpr ZVBLEForm kResumeSequenceForm =
    ZVBLEForm::protoBuf(ZVBLEChannel::NetworkManagement, ZVProtoBufIdentifiers::kWirelessManagementFeatureId, 0x03);

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_WirelessSetPowerPolicyV2,
    // The suspend sequence; the resume sequence follows once it is accepted.
    .ble = kSuspendSequenceForm,
    .control = ZVControlForm{.path = "/zv/zvControl/command/system/suspend_resume_state",
                             .query = {"suspend", "resume"}},
};

// An empty encoding gives a request with no parameters, rather than one parameter of zero length.
ZVRequestArguments sequenceArguments(const ZVPowerPolicy& policy) {
  platform::Bytes bytes = policy.encode();
  if (bytes.empty()) return {};
  return {.parameters = {std::move(bytes)}};
}

}  // namespace

const ZVCommandDescription& ZVSetPowerPolicyCommand::description() const { return kDescription; }

// The values must stay in the order of the query names in kDescription: "suspend" takes the
// power-off policy, "resume" the power-on policy.
ZVRequestArguments ZVSetPowerPolicyCommand::controlArguments() const {
  return {.query = {platform::base64EncodedString(powerOffPolicy_.encode(), kBase64LineLength),
                    platform::base64EncodedString(powerOnPolicy_.encode(), kBase64LineLength)}};
}

void ZVSetPowerPolicyCommand::executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                                          ZVCommandCompletionBlock completionBlock) {
  // Encoded up front and moved into the callback, which captures no pointer to this command, so
  // the second request does not need the command to be still alive.
  ZVRequestArguments resume = sequenceArguments(powerOnPolicy_);
  ZVBLECommandExecutor::execute(
      kSuspendSequenceForm, sequenceArguments(powerOffPolicy_), sender,
      [sender, resume = std::move(resume), completionBlock = std::move(completionBlock)](ZVCommandResponsePtr response) {
        // Only a response that carries an error stops here; a null response counts as accepted and
        // the resume sequence is still sent.
        if (response && response->error()) {
          if (completionBlock) completionBlock(std::move(response));
          return;
        }
        ZVBLECommandExecutor::execute(kResumeSequenceForm, resume, sender, completionBlock);
      });
}
