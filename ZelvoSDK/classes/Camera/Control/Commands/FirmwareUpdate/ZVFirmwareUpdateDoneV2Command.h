#pragma once
// Marks the camera's firmware archive complete, with its SHA-1, in a second-generation form
// without a file part (fields sha1 and complete = "true").

#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateV2Command.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUploadForm.h"

class ZVFirmwareUpdateDoneV2Command : public ZVFirmwareUpdateV2Command {
 public:
  explicit ZVFirmwareUpdateDoneV2Command(std::string fileSHA1) : sha1_(std::move(fileSHA1)) {}

  const std::string& sha1() const { return sha1_; }
  const ZVCommandDescription& description() const override;

  ZVFirmwareUploadForm::Layout layout() const;

  void executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                         ZVCommandCompletionBlock completionBlock) override;

 private:
  std::string sha1_;
};
