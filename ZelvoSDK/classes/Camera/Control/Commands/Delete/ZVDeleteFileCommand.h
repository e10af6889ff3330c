#pragma once
// Deletes one file. Over the HTTP control API, one chapter of a chaptered video is deleted with
// its companion files (proxy, thumbnail, audio): one media operation per file, all sent at once;
// the completion runs once, on the main queue, after the last reply, with the main file's
// response (a failed companion deletion is not reported). Every name is checked before anything
// is sent.

#include "ZelvoSDK/classes/Camera/Control/Commands/Delete/ZVDeleteFileCommandBase.h"

class ZVDeleteFileCommand : public ZVDeleteFileCommandBase {
 public:
  using ZVDeleteFileCommandBase::ZVDeleteFileCommandBase;

  const ZVCommandDescription& description() const override;

  void executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                         ZVCommandCompletionBlock completionBlock) override;

 private:
  void deleteChapter(const std::shared_ptr<ZVControlCommandSender>& sender, ZVCommandCompletionBlock completionBlock);
};
