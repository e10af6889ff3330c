#pragma once
// Adds (enable) or removes a Tagora tag at a position of a stored video. The file is named by the
// media item's folder and name on the camera; the offset goes to the camera as the caller gives
// it.

#include <cstdint>
#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVTagPlaybackMomentCommand : public ZVDescribedCommand {
 public:
  // The media item's folder and name (ZVCameraMedia's `folder` and `name`).
  ZVTagPlaybackMomentCommand(std::string folder, std::string name, uint64_t offset, bool enable)
      : folder_(std::move(folder)), name_(std::move(name)), offset_(offset), enable_(enable) {}

  const std::string& folder() const { return folder_; }
  const std::string& name() const { return name_; }
  uint64_t offset() const { return offset_; }
  bool enable() const { return enable_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments controlArguments() const override;

 private:
  std::string folder_;
  std::string name_;
  uint64_t offset_;
  bool enable_;
};
