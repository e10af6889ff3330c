#pragma once
// One camera operation. A command knows its identifier and how to carry itself over each
// transport; it never picks the transport. The sender of a transport calls that transport's
// execute operation, on whatever thread it processes the command.
//
// Every execute operation returns at once, sends its request whether or not a completion is given,
// and calls a given completion exactly once: on the transport's reply path, or before returning
// when it refuses (a transport the command does not implement answers SDK error 7).

#include <memory>
#include <string_view>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandResponse.h"

class ZVLegacyCommandSender;
class ZVBLECommandSender;
class ZVControlCommandSender;

class ZVCommand {
 public:
  virtual ~ZVCommand() = default;

  virtual void executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                              ZVCommandCompletionBlock completionBlock) = 0;
  virtual void executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                           ZVCommandCompletionBlock completionBlock) = 0;
  virtual void executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                                 ZVCommandCompletionBlock completionBlock) = 0;

  // The identifier of the command's class, one of the kZVCameraCommand_ constants, the same for
  // every object of the class. Routing, support tables and the state gate decide by it alone.
  virtual std::string_view identifier() const = 0;
};
