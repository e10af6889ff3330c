#pragma once
// What the spherical player view's tests share: a client delegate that records what it hears, a
// movie provider whose set-up completes when the test says so, and a small still.
#include <cstdint>
#include <memory>
#include <vector>

#include "OmniraKit/AssetProviders/Files/ZVSphericalPhotoAssetProvider.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/Players/ZVSphericalPlayerViewDelegate.h"
#include "platform/image/BitmapImage.h"

namespace sphericalplayertest {

class RecordingDelegate : public ZVSphericalPlayerViewDelegate {
 public:
  void statusChanged(int64_t status) override { statuses.push_back(status); }
  void rateChanged(float) override {}
  void playerItemDidReachEnd() override {}
  void sphericalPlayerViewTouched() override { ++touches; }
  void userMovedPerspectiveWithTouch() override { ++perspectiveChanges; }
  std::vector<int64_t> statuses;
  int touches = 0;
  int perspectiveChanges = 0;
};

// A movie provider whose set-up completes when the test says so, with the sizes the test sets.
class HeldVideoProvider : public ZVSphericalVideoAssetProvider {
 public:
  HeldVideoProvider(platform::Size size, int64_t projection, int buffers) {
    setAssetSize(size);
    setAssetProjection(projection);
    setNumberOfPixelBuffers(buffers);
    setFrameRate(30);
  }
  void setupAssets(SetupCompletion completion) override { completion_ = std::move(completion); }
  void complete(const platform::ErrorPtr& error = nullptr) {
    if (completion_) completion_(error);
  }
  SetupCompletion completion_;
};

// A still of the size the test gives, ready at once, without pixels: the view sizes its renderer
// and quality levels from it, and nothing is drawn.
class SizedPhotoProvider : public ZVSphericalPhotoAssetProvider {
 public:
  explicit SizedPhotoProvider(platform::Size size) : size_(size) {}
  void setupAssets(SetupCompletion completion) override { completion(nullptr); }
  platform::Size assetSize() const override { return size_; }

 private:
  platform::Size size_;
};

inline std::shared_ptr<ZVSphericalAssetProviderProtocol> smallPhoto() {
  return ZVSphericalPhotoAssetProvider::initWithCGImage(platform::image::BitmapImage::make(64, 32, 4));
}

}  // namespace sphericalplayertest
