/*
 * Turns a command's BLE form and one execution's arguments into a request and hands it to the
 * sender with a serializer for the reply. Control runs through a chain of checks: a missing form,
 * refused arguments or no sender, then a request that could not be built. The first that fails
 * completes the command and nothing is sent. The class keeps no state, so what an execution needs
 * travels in its parameters.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVBLECommandExecutor.h"

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraCommandRequestSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraProtoBufGenericResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraProtoBufRequestSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECommandSender.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBuf.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

void ZVBLECommandExecutor::execute(const ZVCommandDescription& description, const ZVRequestArguments& arguments,
                                   const std::shared_ptr<ZVBLECommandSender>& sender,
                                   ZVCommandCompletionBlock completion) {
  // Comes before the arguments and the sender are looked at, so an unsupported command reports its
  // refusal even when those are unusable too.
  if (!description.ble) {
    ZVCommandBase::refuseUnsupported(completion, description.bleRefusal);
    return;
  }
  execute(*description.ble, arguments, sender, std::move(completion));
}

void ZVBLECommandExecutor::execute(const ZVBLEForm& form, const ZVRequestArguments& arguments,
                                   const std::shared_ptr<ZVBLECommandSender>& sender,
                                   ZVCommandCompletionBlock completion) {
  // Must stay ahead of request(), which takes the sender by reference: a null one ends here.
  if (arguments.completeIfRefused(completion, sender != nullptr)) return;
  platform::ErrorPtr error;
  auto bleRequest = request(form, arguments, *sender, &error);
  // The null request is the failure signal, not the error: request() can return null without
  // setting one, and the fallback then gives the completion an error to report.
  if (!bleRequest) {
    ZVCommandResponse::completeWithError(
        completion, error ? error : ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidParameter, "request not built"));
    return;
  }
  sender->sendRequest(std::move(bleRequest), replySerializer(form), std::move(completion));
}

std::shared_ptr<ZVBLECameraMutableRequest> ZVBLECommandExecutor::request(const ZVBLEForm& form,
                                                                         const ZVRequestArguments& arguments,
                                                                         const ZVBLECommandSender& sender,
                                                                         platform::ErrorPtr* error) {
  ZVBLECameraCommandRequestSerializer tlv;
  ZVBLECameraProtoBufRequestSerializer protoBuf;
  // The cast gives both branches their shared base type, so the reference binds to either local
  // without a copy. It is valid only until this method returns.
  ZVBLECameraRequestSerializer& serializer =
      form.payload == ZVBLEPayload::TLV ? static_cast<ZVBLECameraRequestSerializer&>(tlv) : protoBuf;
  // A parameter fixed by the form replaces the arguments' list entirely: commandWithParameter(1,
  // 2) gives a single parameter made from 2, whatever the arguments carry.
  const std::vector<platform::Bytes> parameters =
      form.parameter ? std::vector<platform::Bytes>{{*form.parameter}} : arguments.parameters;
  // The form has already settled the response id: protoBuf() with action id 0x02 arrives here with
  // 0x02 | 0x80 = 0x82, command(1) with 1.
  switch (form.channel) {
    case ZVBLEChannel::Command:
      return sender.commandRequestWithFeatureId(form.featureId, form.commandId, form.responseId, parameters, serializer,
                                                error);
    case ZVBLEChannel::Settings:
      return sender.settingsRequestWithFeatureId(form.featureId, form.commandId, form.responseId, parameters,
                                                 serializer, error);
    case ZVBLEChannel::Query:
      return sender.queryRequestWithFeatureId(form.featureId, form.commandId, form.responseId, parameters, serializer,
                                              error);
    case ZVBLEChannel::SensorData:
      return sender.sensorDataCommandRequestWithFeatureId(form.featureId, form.commandId, form.responseId, parameters,
                                                          serializer, error);
    case ZVBLEChannel::NetworkManagement:
      return sender.networkManagementWithFeatureId(form.featureId, form.commandId, form.responseId, parameters,
                                                   serializer, error);
  }
  // Reached only by a channel value outside the enumerators; the error stays unset.
  return nullptr;
}

ZVBLEResponseSerializerPtr ZVBLECommandExecutor::replySerializer(const ZVBLEForm& form) {
  // The form's own factory wins over the payload's default.
  if (form.reply) return form.reply();
  if (form.payload == ZVBLEPayload::ProtoBuf) return std::make_shared<ZVBLECameraProtoBufGenericResponseSerializer>();
  return std::make_shared<ZVBLECameraResponseSerializer>();
}

std::vector<platform::Bytes> ZVBLECommandExecutor::messageParameters(const google::protobuf::Message& message) {
  platform::Bytes bytes = ZVProtoBuf::data(message);
  // A message with no field set can serialize to no bytes; the list is then empty rather than
  // holding one empty entry.
  if (bytes.empty()) return {};
  return {std::move(bytes)};
}
