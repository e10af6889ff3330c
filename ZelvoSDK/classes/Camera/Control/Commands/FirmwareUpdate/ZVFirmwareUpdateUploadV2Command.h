#pragma once
// Uploads a firmware archive, or the tail of it that the camera lacks, in one second-generation
// form (quoted fields sha1 and offset; file "firmware.zip" with the bytes from `offset` on), read
// from the file as the request is built. Sent under the identifier the cancel command aborts; the
// progress counts this request's bytes only. A file that can't be read is SDK error 4 and an
// offset beyond its size SDK error 10, both before anything is sent.

#include <cstdint>
#include <filesystem>
#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateV2Command.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUploadForm.h"

class ZVFirmwareUpdateUploadV2Command : public ZVFirmwareUpdateV2Command {
 public:
  ZVFirmwareUpdateUploadV2Command(std::filesystem::path filePath, uint64_t offset, std::string sha1)
      : filePath_(std::move(filePath)), offset_(offset), sha1_(std::move(sha1)) {}

  const std::filesystem::path& filePath() const { return filePath_; }
  uint64_t offset() const { return offset_; }
  const std::string& sha1() const { return sha1_; }
  ZVHTTPClientProgressBlock progressBlock;
  ZVFirmwareUploadForm::CancelBlock cancelBlock;

  const ZVCommandDescription& description() const override;

  ZVFirmwareUploadForm::Layout layout() const;

  void executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                         ZVCommandCompletionBlock completionBlock) override;

 private:
  std::filesystem::path filePath_;
  uint64_t offset_;
  std::string sha1_;
};
