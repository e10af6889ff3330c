/*
 * Sends a page request whose path and reader come from the derived class through description() and
 * pageReader().
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorListPageCommand.h"

#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVControlCommandExecutor.h"

// Index 0 is sent as "0"; only an absent index becomes nullopt.
ZVRequestArguments ZVBLESensorListPageCommand::controlArguments() const {
  return {.query = {index_ ? std::optional(std::to_string(*index_)) : std::nullopt}};
}

void ZVBLESensorListPageCommand::executeWithZVControlCommandSender(
    const std::shared_ptr<ZVControlCommandSender>& sender, ZVCommandCompletionBlock completionBlock) {
  // pageReader() runs before the request goes out, so the completion holds the reader, not this
  // command.
  ZVControlCommandExecutor::execute(description(), controlArguments(), sender,
                                    ZVBLESensorReplyReader::completion(std::move(completionBlock), pageReader()));
}
