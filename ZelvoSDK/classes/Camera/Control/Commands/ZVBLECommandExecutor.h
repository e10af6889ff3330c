#pragma once
// The generic executor of BLE: asks the BLE sender for a request of a ZVBLEForm (the factory of
// the form's characteristic pair, feature, command and response ids, the TLV or protobuf request
// serializer) with one execution's parameters, and sends it with the form's reply serializer (by
// default the status-byte reply of TLV requests, the generic result of protobuf requests). A
// command without a BLE form refuses with its refusal message. Called on the sender's thread; the
// completion runs once, on the main queue, or at once for a refusal or parameters that don't fit.

#include <memory>
#include <vector>

#include <google/protobuf/message.h>

#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraMutableRequest.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVCommandDescription.h"

class ZVBLECommandSender;

class ZVBLECommandExecutor {
 public:
  ZVBLECommandExecutor() = delete;

  static void execute(const ZVCommandDescription& description, const ZVRequestArguments& arguments,
                      const std::shared_ptr<ZVBLECommandSender>& sender, ZVCommandCompletionBlock completion);
  static void execute(const ZVBLEForm& form, const ZVRequestArguments& arguments,
                      const std::shared_ptr<ZVBLECommandSender>& sender, ZVCommandCompletionBlock completion);

  // The request alone, for commands that run it their own way; none with the error.
  static std::shared_ptr<ZVBLECameraMutableRequest> request(const ZVBLEForm& form, const ZVRequestArguments& arguments,
                                                            const ZVBLECommandSender& sender,
                                                            platform::ErrorPtr* error);
  static ZVBLEResponseSerializerPtr replySerializer(const ZVBLEForm& form);

  // The parameter list of a protobuf request: the message's bytes, or nothing when it has none.
  static std::vector<platform::Bytes> messageParameters(const google::protobuf::Message& message);
};
