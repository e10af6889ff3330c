#include "ZelvoSDK/classes/Camera/Control/Commands/Capture/ZVTagPlaybackMomentCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_TagoraAddVideoPlaybackMoment,
    .control = ZVControlForm{.path = "/zv/zvControl/command/storage/tag_moment/playback",
                             .query = {"p", "tag", "tag_enable"}},
};

}  // namespace

const ZVCommandDescription& ZVTagPlaybackMomentCommand::description() const { return kDescription; }

ZVRequestArguments ZVTagPlaybackMomentCommand::controlArguments() const {
  return {.query = {folder_ + "/" + name_, std::to_string(offset_), enable_ ? "1" : "0"}};
}
