#pragma once
// The generic executor of the HTTP control API: builds the GET of a ZVControlForm on the control
// sender's baseURL with one execution's arguments, sends it with the reply form, time-out and
// retries of the form, and applies the dictionary check when the form asks for it. A command
// without a control form refuses with its refusal message. Called on the sender's thread; the
// completion runs once, on the sender's reply queue, or at once for a refusal or arguments that
// don't fit.

#include <memory>
#include <optional>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVCommandDescription.h"
#include "platform/net/URLRequest.h"

class ZVControlCommandSender;

class ZVControlCommandExecutor {
 public:
  ZVControlCommandExecutor() = delete;

  static void execute(const ZVCommandDescription& description, const ZVRequestArguments& arguments,
                      const std::shared_ptr<ZVControlCommandSender>& sender, ZVCommandCompletionBlock completion);
  static void execute(const ZVControlForm& form, const ZVRequestArguments& arguments,
                      const std::shared_ptr<ZVControlCommandSender>& sender, ZVCommandCompletionBlock completion);

  // The request alone, for commands that send it their own way; none with the error.
  static std::optional<platform::URLRequest> request(const ZVControlForm& form, const ZVRequestArguments& arguments,
                                                     const ZVControlCommandSender& sender, platform::ErrorPtr* error);
};
