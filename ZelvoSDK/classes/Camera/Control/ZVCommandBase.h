#pragma once
// The base of commands that implement only some transports: every execute operation it provides
// refuses at once, on the calling thread, with SDK error 7 "command not supported". A derived
// command overrides the transports it carries and declares its identifier. Holds no state.

#include <string_view>

#include "ZelvoSDK/classes/Camera/Control/ZVCommand.h"

class ZVCommandBase : public ZVCommand {
 public:
  void executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                      ZVCommandCompletionBlock completionBlock) override;
  void executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                   ZVCommandCompletionBlock completionBlock) override;
  void executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                         ZVCommandCompletionBlock completionBlock) override;

  // The refusal of a transport the command does not implement, for commands that write out all
  // three execute operations themselves: calls `completionBlock`, when set, with no data and SDK
  // error 7 carrying `message`.
  static void refuseUnsupported(const ZVCommandCompletionBlock& completionBlock,
                                std::string_view message = kUnsupportedMessage);

  static constexpr std::string_view kUnsupportedMessage = "command not supported";
};
