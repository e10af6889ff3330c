/*
 * Builds the query that tags a position in a stored video: the file path, the offset and the
 * on/off flag. Without a usable path the request is refused.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Capture/ZVTagPlaybackMomentCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaFilePath.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_TagoraAddVideoPlaybackMoment,
    .control = ZVControlForm{.path = "/zv/zvControl/command/storage/tag_moment/playback",
                             .query = {ZVQueryItemForm::filePath("p"), "tag", "tag_enable"}},
};

}  // namespace

const ZVCommandDescription& ZVTagPlaybackMomentCommand::description() const { return kDescription; }

ZVRequestArguments ZVTagPlaybackMomentCommand::controlArguments() const {
  // The same path form as the media commands, so one item reaches the camera one way.
  auto filePath = ZVMediaFilePath::path(folder_, name_);
  if (!filePath) return ZVRequestArguments::refused(ZVMediaFilePath::unsafeNameError());
  // The order must match "p", "tag", "tag_enable" in kDescription; an offset of 1500 with enable
  // false gives "1500" and "0" after the path.
  return {.query = {std::move(filePath), std::to_string(offset_), enable_ ? "1" : "0"}};
}
