#pragma once
// What the media URL commands share: the file forms of the two storage cards and the choice of a
// form by the item's card. Constant; any thread.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVCommandDescription.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMedia.h"

class ZVMediaStoragePaths {
 public:
  ZVMediaStoragePaths() = delete;

  static constexpr ZVControlForm kFirstCardFile{.path = "/videos/DCIM/{}/{}"};
  static constexpr ZVControlForm kSecondCardFile{.path = "/videos2/DCIM/{}/{}"};

  // `second` for media on the second card, `first` otherwise.
  template <class Form>
  static const Form& forCard(const ZVCameraMedia& media, const Form& first, const Form& second) {
    return media.storageSource == ZVCameraMediaStorageSourceSecondary ? second : first;
  }
  static const ZVControlForm& file(const ZVCameraMedia& media) {
    return forCard(media, kFirstCardFile, kSecondCardFile);
  }
};
