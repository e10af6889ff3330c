#pragma once
// The base of the catalogue's table-driven commands: the class returns its constant
// ZVCommandDescription, and the three execute operations are thin calls into the generic
// executor of their transport with the arguments of this execution. A transport the description
// has no form for refuses with SDK error 7 and the description's message.
//
// Override an argument hook for a transport whose request carries parameters, and an execute
// operation only where the command's behaviour is its own. Commands hold no state besides their
// parameters and are executed once, on the thread of the sender that runs them.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVCommandDescription.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommand.h"

class ZVDescribedCommand : public ZVCommand {
 public:
  virtual const ZVCommandDescription& description() const = 0;

  std::string_view identifier() const override { return description().identifier; }

  void executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                      ZVCommandCompletionBlock completionBlock) override;
  void executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                   ZVCommandCompletionBlock completionBlock) override;
  void executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                         ZVCommandCompletionBlock completionBlock) override;

 protected:
  // The open parts of each transport's request; none by default.
  virtual ZVRequestArguments legacyArguments() const { return {}; }
  virtual ZVRequestArguments bleArguments() const { return {}; }
  virtual ZVRequestArguments controlArguments() const { return {}; }
};
