#pragma once
// Adds (enable) or removes a Tagora tag on a stored photo, named by the media item's folder and
// name on the camera.

#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVTagPhotoCommand : public ZVDescribedCommand {
 public:
  // The media item's folder and name (ZVCameraMedia's `folder` and `name`).
  ZVTagPhotoCommand(std::string folder, std::string name, bool enable)
      : folder_(std::move(folder)), name_(std::move(name)), enable_(enable) {}

  const std::string& folder() const { return folder_; }
  const std::string& name() const { return name_; }
  bool enable() const { return enable_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments controlArguments() const override;

 private:
  std::string folder_;
  std::string name_;
  bool enable_;
};
