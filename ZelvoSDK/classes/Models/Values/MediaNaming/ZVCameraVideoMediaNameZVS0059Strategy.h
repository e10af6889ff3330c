#pragma once
// The newer naming scheme for videos: G, a kind or lens letter, a chapter (two digits) or a group
// (two letters), the file number, ".MP4" or ".360"; GG marks the second kind of video. Its
// low-resolution companion is a proxy named after the video, or a GL.../GM... derivative. It forms
// no groups. Immutable: any thread.

#include <memory>

#include "ZelvoSDK/classes/Models/Values/MediaNaming/ZVCameraMediaNameSchemeStrategy.h"

class ZVCameraVideoMediaNameZVS0059Strategy : public ZVCameraMediaNameSchemeStrategy {
 public:
  // The scheme's reading of the entry; none when its folder or name does not follow the scheme.
  static std::shared_ptr<const ZVCameraVideoMediaNameZVS0059Strategy> initWithComponents(const ZVCameraMediaListComponents& components);

  std::optional<std::string> groupItemNameWithIndex(uint64_t index) const override;
};
