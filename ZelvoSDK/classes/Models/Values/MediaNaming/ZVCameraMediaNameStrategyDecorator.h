#pragma once
// A naming scheme's reading of an entry, completed by the entry's optional flags: a video listed
// with its separate audio ("cda") has the audio file beside it, a photo listed with RAW ("raw")
// the RAW file. Everything else is the scheme's. Immutable: any thread.

#include <optional>

#include "ZelvoSDK/classes/Models/Values/MediaNaming/ZVCameraMediaNameStrategy.h"
#include "platform/foundation/Value.h"

class ZVCameraMediaNameStrategyDecorator : public ZVCameraMediaNameStrategy {
 public:
  ZVCameraMediaNameStrategyDecorator(ZVCameraMediaNameStrategyPtr strategy,
                                     std::optional<platform::Dictionary> optionalFields)
      : strategy_(std::move(strategy)), optionalFields_(std::move(optionalFields)) {}

  const ZVCameraMediaNameStrategyPtr& strategy() const { return strategy_; }
  const std::optional<platform::Dictionary>& optionalFields() const { return optionalFields_; }

  std::optional<std::string> groupItemNameWithIndex(uint64_t index) const override {
    return strategy_->groupItemNameWithIndex(index);
  }
  std::optional<std::string> fileName() const override { return strategy_->fileName(); }
  std::optional<std::string> lowResolutionFileName() const override { return strategy_->lowResolutionFileName(); }
  uint64_t lowResolutionFileSize() const override { return strategy_->lowResolutionFileSize(); }
  std::optional<std::string> thumbnailFileName() const override { return strategy_->thumbnailFileName(); }
  std::optional<std::string> audioFileName() const override;
  std::optional<std::string> rawPhotoFileName() const override;
  std::optional<std::string> fileId() const override { return strategy_->fileId(); }
  std::optional<std::string> chapter() const override { return strategy_->chapter(); }
  std::optional<std::string> groupId() const override { return strategy_->groupId(); }
  uint64_t type() const override { return strategy_->type(); }
  uint64_t pointOfView() const override { return strategy_->pointOfView(); }

 private:
  // The optional flag under `key` is the boolean true.
  bool flag(std::string_view key) const;
  // The item's companion named stem + `extension`; none without a file name.
  std::optional<std::string> companion(std::string_view extension) const;

  const ZVCameraMediaNameStrategyPtr strategy_;
  const std::optional<platform::Dictionary> optionalFields_;
};
