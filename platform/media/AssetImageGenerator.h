#pragma once
// Still pictures of an asset's first video track at chosen times, in the manner of
// AVAssetImageGenerator, over the asset reader. The asset is a composition (its pieces are
// followed to the source files) or a movie file. Each picture is the frame shown at the asked
// time (the last frame presented at or before it), whatever the tolerances, decoded in full and
// made RGBA (BT.601 full range), fitted inside the maximum size when one is set.
// Configure before asking. copyCGImageAtTime() decodes on the calling thread; the asynchronous
// form decodes the times in order on a serial queue of the generator's own and calls the handler
// there once per time.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/image/BitmapImage.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/Time.h"
#include "platform/media/URLAsset.h"

namespace platform::media {

inline constexpr int64_t kAssetErrorDecodeFailed = -11821;

enum class AssetImageGeneratorResult { Succeeded = 0, Failed = 1, Cancelled = 2 };

class AssetImageGenerator : public std::enable_shared_from_this<AssetImageGenerator> {
 public:
  using Image = std::shared_ptr<const platform::image::BitmapImage>;
  // (requested time, picture or none, the picture's own time, result, error or none).
  using CompletionHandler = std::function<void(Time requestedTime, const Image& image, Time actualTime,
                                               AssetImageGeneratorResult result, const ErrorPtr& error)>;

  static std::shared_ptr<AssetImageGenerator> assetImageGeneratorWithAsset(std::shared_ptr<MutableComposition> asset);
  static std::shared_ptr<AssetImageGenerator> assetImageGeneratorWithAsset(std::shared_ptr<URLAsset> asset);

  // Kept as asked: every picture is the exact frame, which meets any tolerance.
  void setRequestedTimeToleranceBefore(Time tolerance) { toleranceBefore_ = tolerance; }
  void setRequestedTimeToleranceAfter(Time tolerance) { toleranceAfter_ = tolerance; }
  Time requestedTimeToleranceBefore() const { return toleranceBefore_; }
  Time requestedTimeToleranceAfter() const { return toleranceAfter_; }
  // Zero sides mean no limit; a picture larger than the limit is scaled down to fit inside it,
  // keeping its shape.
  void setMaximumSize(double width, double height) {
    maximumWidth_ = width;
    maximumHeight_ = height;
  }
  double maximumWidth() const { return maximumWidth_; }
  double maximumHeight() const { return maximumHeight_; }

  // The picture shown at `requestedTime`, or none with an error in kAssetErrorDomain: the asset
  // has no video track (-11800), nothing lies at that time (-11829), or the frame can't be
  // decoded (-11821).
  Image copyCGImageAtTime(Time requestedTime, Time* actualTime, ErrorPtr* error);
  void generateCGImagesAsynchronouslyForTimes(std::vector<Time> requestedTimes, CompletionHandler handler);
  // Times not yet started are answered Cancelled.
  void cancelAllCGImageGeneration();

 private:
  AssetImageGenerator() = default;
  // The source file, its track and the time in it for a time of the asset.
  struct Source {
    std::shared_ptr<URLAsset> asset;
    int32_t trackID = 0;
    Time time;
  };
  bool sourceAtTime(Time time, Source* source, ErrorPtr* error) const;
  Image fitted(Image image) const;

  std::shared_ptr<MutableComposition> composition_;
  std::shared_ptr<URLAsset> asset_;
  Time toleranceBefore_ = Time::positiveInfinity();
  Time toleranceAfter_ = Time::positiveInfinity();
  double maximumWidth_ = 0;
  double maximumHeight_ = 0;
  std::shared_ptr<DispatchQueue> queue_ = DispatchQueue::createSerial("com.zelvo.platform.assetImageGenerator");
  std::atomic<uint64_t> cancelGeneration_{0};
};

}  // namespace platform::media
