#pragma once
// The frame source of a flat movie: its size, frame rate and orientation, and one composition of
// the clip range (its first video track and, when it has sound, its first sound track) from
// which the flat player reads frames. Set-up completes on the caller's thread. A plain object,
// used from one thread at a time.

#include <memory>
#include <optional>
#include <string_view>

#include "OmniraKit/AssetProviders/ZVNormalAssetProviderProtocol.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/TimeRange.h"
#include "platform/media/URLAsset.h"
#include "platform/net/URL.h"

inline constexpr std::string_view kZVNormalVideoAssetProviderErrorDomain = "ZVNormalVideoAssetProvider";

class ZVNormalVideoAssetProvider : public ZVNormalAssetProviderProtocol {
 public:
  using Provider = std::shared_ptr<ZVNormalVideoAssetProvider>;
  using TimeRange = platform::media::TimeRange;

  static constexpr int64_t kNoTracks = 6;
  static constexpr int64_t kInvalidSetup = 101;

  ZVNormalVideoAssetProvider() = default;
  static Provider initWithURL(const platform::URL& url);
  static Provider initWithURL(const platform::URL& url, TimeRange clipTimeRange);

  void setupAssets(SetupCompletion completion) override;
  platform::Size defaultExportSize() const override { return assetSize_; }
  platform::Size assetSize() const override { return assetSize_; }
  platform::ErrorPtr providerError() const override { return providerError_; }

  // Before set-up worked out from the file (a network URL is not opened) and kept.
  float frameRate();
  // The first video track is shown turned: its preferred transform is not the identity.
  bool vertical() const { return vertical_; }
  const std::optional<platform::URL>& fileURL() const { return fileURL_; }
  const std::shared_ptr<platform::media::URLAsset>& asset() const { return asset_; }
  const std::shared_ptr<platform::media::MutableComposition>& video() const { return video_; }
  const std::shared_ptr<platform::media::MutableCompositionTrack>& videoTrack() const { return videoTrack_; }
  const std::shared_ptr<platform::media::MutableCompositionTrack>& audioTrack() const { return audioTrack_; }
  const TimeRange& initClipTimeRange() const { return initClipTimeRange_; }
  const TimeRange& clipTimeRange() const { return clipTimeRange_; }
  platform::media::Time maxDuration() const { return maxDuration_; }
  bool setupCompleted() const { return setupCompleted_; }

  void insertClipTimeRange(const TimeRange& range);
  platform::ErrorPtr updateTimeRange();
  void calculateEffectiveClipTimeRange();
  platform::ErrorPtr applyClipTimeRange();

  // A provider of the same movie; after set-up with a composition of its own of the same clip.
  Provider copy() const;

 private:
  static platform::ErrorPtr makeError(int64_t code, std::string_view message);

  std::optional<platform::URL> fileURL_;
  platform::Size assetSize_;
  std::optional<float> frameRate_;
  bool vertical_ = false;
  std::shared_ptr<platform::media::URLAsset> asset_;
  std::shared_ptr<platform::media::MutableComposition> video_;
  std::shared_ptr<platform::media::MutableCompositionTrack> videoTrack_, audioTrack_;
  TimeRange initClipTimeRange_;
  TimeRange clipTimeRange_;
  platform::media::Time maxDuration_;
  bool setupCompleted_ = false;
  platform::ErrorPtr providerError_;
};
