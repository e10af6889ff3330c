#include "ZelvoSDK/classes/Camera/Control/Commands/Capture/ZVTagPhotoCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_TagoraAddPhotoMoment,
    .control = ZVControlForm{.path = "/zv/zvControl/command/storage/tag_moment/playback/photo",
                             .query = {"p", "tag_enable"}},
};

}  // namespace

const ZVCommandDescription& ZVTagPhotoCommand::description() const { return kDescription; }

ZVRequestArguments ZVTagPhotoCommand::controlArguments() const {
  return {.query = {folder_ + "/" + name_, enable_ ? "1" : "0"}};
}
