#pragma once
// Uploads a firmware file in one first-generation form (fields DirectToSD, sha1, update; file
// "firmware.zvu"), to the legacy accessory (with the password item) or the HTTP control API,
// under the identifier the cancel command aborts. A file that can't be read fails with SDK error
// 4 before anything is sent. The camera's verdict is its "status": anything but 0, or none, is
// SDK error 9 with the status as message ("0" for none), the reply kept.

#include <filesystem>
#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUploadForm.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVFirmwareUpdateUploadCommand : public ZVDescribedCommand {
 public:
  ZVFirmwareUpdateUploadCommand(std::filesystem::path filePath, std::string sha1Digest)
      : filePath_(std::move(filePath)), digest_(std::move(sha1Digest)) {}

  const std::filesystem::path& filePath() const { return filePath_; }
  const std::string& digest() const { return digest_; }
  ZVHTTPClientProgressBlock progressBlock;
  ZVFirmwareUploadForm::CancelBlock cancelBlock;

  const ZVCommandDescription& description() const override;

  ZVFirmwareUploadForm::Layout layout() const;
  // The status check of the upload's reply.
  static ZVCommandResponsePtr checkedStatus(const ZVCommandResponsePtr& response);

  void executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                      ZVCommandCompletionBlock completionBlock) override;
  void executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                         ZVCommandCompletionBlock completionBlock) override;

 private:
  std::filesystem::path filePath_;
  std::string digest_;
};
