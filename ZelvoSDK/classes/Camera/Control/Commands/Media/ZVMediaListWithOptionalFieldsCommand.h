#pragma once
// The camera's media list as it comes (the decoded JSON, not parsed), asking for the ten default
// per-file fields and the caller's extra ones, each once, as "fields". Over the HTTP control API
// only; 45 seconds, under the class's identifier.

#include <set>
#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVMediaListWithOptionalFieldsCommand : public ZVDescribedCommand {
 public:
  explicit ZVMediaListWithOptionalFieldsCommand(std::set<std::string> fieldIdentifiers = {})
      : fieldIdentifiers_(std::move(fieldIdentifiers)) {}

  const std::set<std::string>& fieldIdentifiers() const { return fieldIdentifiers_; }
  const ZVCommandDescription& description() const override;

  void executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                         ZVCommandCompletionBlock completionBlock) override;

 protected:
  ZVRequestArguments controlArguments() const override;

 private:
  std::set<std::string> fieldIdentifiers_;
};
