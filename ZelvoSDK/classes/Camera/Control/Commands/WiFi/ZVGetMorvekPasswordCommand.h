#pragma once
// Reads the access password of the legacy Wi-Fi accessory, tried up to six times one second
// apart. Completes with the password as text; a reply whose result code is not 0, or that is not
// raw bytes, completes with SDK error 9. Legacy protocol only. The password is a secret: it is
// never logged and never put in an error.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVGetMorvekPasswordCommand : public ZVDescribedCommand {
 public:
  const ZVCommandDescription& description() const override;

  void executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                      ZVCommandCompletionBlock completionBlock) override;
};
