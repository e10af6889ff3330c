/*
 * Turns a folder, a name and a flag into the two query values of the photo tag request. An item
 * for which no path can be formed is refused.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Capture/ZVTagPhotoCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaFilePath.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_TagoraAddPhotoMoment,
    .control = ZVControlForm{.path = "/zv/zvControl/command/storage/tag_moment/playback/photo",
                             .query = {ZVQueryItemForm::filePath("p"), "tag_enable"}},
};

}  // namespace

const ZVCommandDescription& ZVTagPhotoCommand::description() const { return kDescription; }

ZVRequestArguments ZVTagPhotoCommand::controlArguments() const {
  // The same path form as the media commands, so one item reaches the camera one way.
  auto filePath = ZVMediaFilePath::path(folder_, name_);
  // Tested before the path is moved into the query.
  if (!filePath) return ZVRequestArguments::refused(ZVMediaFilePath::unsafeNameError());
  // Values follow the key order in kDescription: the path for "p", then "1" or "0" for
  // "tag_enable".
  return {.query = {std::move(filePath), enable_ ? "1" : "0"}};
}
