/*
 * Hands one execution of a command to the executor of the chosen transport. Each operation reads
 * the description, picks the arguments by whether the form for that transport is set, and passes
 * both on with the sender and completion. The refusal itself is left to the executor, which gets
 * the whole description and finds the form absent.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVBLECommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVControlCommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVLegacyCommandExecutor.h"

// A refused transport asks for no arguments: a hook may assume its transport has a form.
void ZVDescribedCommand::executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                                        ZVCommandCompletionBlock completionBlock) {
  const ZVCommandDescription& form = description();
  // Without a legacy form the executor answers with legacyRefusal and never looks at the empty
  // arguments passed here.
  ZVLegacyCommandExecutor::execute(form, form.legacy ? legacyArguments() : ZVRequestArguments{}, sender,
                                   std::move(completionBlock));
}

void ZVDescribedCommand::executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                                     ZVCommandCompletionBlock completionBlock) {
  // Bound by reference and not copied, so the object that description() returns must outlive this
  // call.
  const ZVCommandDescription& form = description();
  ZVBLECommandExecutor::execute(form, form.ble ? bleArguments() : ZVRequestArguments{}, sender,
                                std::move(completionBlock));
}

void ZVDescribedCommand::executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                                           ZVCommandCompletionBlock completionBlock) {
  const ZVCommandDescription& form = description();
  ZVControlCommandExecutor::execute(form, form.control ? controlArguments() : ZVRequestArguments{}, sender,
                                    std::move(completionBlock));
}
