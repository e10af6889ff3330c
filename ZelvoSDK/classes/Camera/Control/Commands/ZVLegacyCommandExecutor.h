#pragma once
// The generic executor of the legacy HTTP protocol: builds the request of a ZVLegacyForm on the
// legacy sender's baseURL or bossURL with one execution's arguments (the parameter bytes as the
// already encoded query "p=%xx", the password item "t" put first by the sender), sends it for raw
// bytes or for JSON, and applies the dictionary check when the form asks for it. A command
// without a legacy form refuses with its refusal message. Called on the sender's thread; the
// completion runs once, on the sender's reply queue, or at once for a refusal or arguments that
// don't fit.

#include <memory>
#include <optional>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVCommandDescription.h"
#include "platform/net/URLRequest.h"

class ZVLegacyCommandSender;

class ZVLegacyCommandExecutor {
 public:
  ZVLegacyCommandExecutor() = delete;

  static void execute(const ZVCommandDescription& description, const ZVRequestArguments& arguments,
                      const std::shared_ptr<ZVLegacyCommandSender>& sender, ZVCommandCompletionBlock completion);
  static void execute(const ZVLegacyForm& form, const ZVRequestArguments& arguments,
                      const std::shared_ptr<ZVLegacyCommandSender>& sender, ZVCommandCompletionBlock completion);

  // The URL of the form without the password item, and the request that carries it.
  static std::optional<platform::URL> url(const ZVLegacyForm& form, const ZVRequestArguments& arguments,
                                          const ZVLegacyCommandSender& sender, platform::ErrorPtr* error);
  static std::optional<platform::URLRequest> request(const ZVLegacyForm& form, const ZVRequestArguments& arguments,
                                                     const ZVLegacyCommandSender& sender, platform::ErrorPtr* error);
};
