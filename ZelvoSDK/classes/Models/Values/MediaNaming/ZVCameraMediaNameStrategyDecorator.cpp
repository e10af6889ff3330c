/*
 * Answers the audio and RAW names from the wrapped scheme when it has them; otherwise it derives
 * one from the item's type and an optional flag, using the first eight characters of the file
 * name.
 */
#include "ZelvoSDK/classes/Models/Values/MediaNaming/ZVCameraMediaNameStrategyDecorator.h"

#include "ZelvoSDK/classes/Models/Values/MediaNaming/ZVCameraMediaNameSchemeStrategy.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMedia.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaKeys.h"

std::optional<std::string> ZVCameraMediaNameStrategyDecorator::audioFileName() const {
  if (auto name = strategy_->audioFileName()) return name;
  if (strategy_->type() == ZVCameraMediaTypeVideo && flag(ZVCameraMediaOptionalPropertyCadrixAudio)) {
    return companion(".WAV");
  }
  return std::nullopt;
}

std::optional<std::string> ZVCameraMediaNameStrategyDecorator::rawPhotoFileName() const {
  if (auto name = strategy_->rawPhotoFileName()) return name;
  if (strategy_->type() == ZVCameraMediaTypePhoto && flag(ZVCameraMediaOptionalPropertyRaw)) return companion(".ZVR");
  return std::nullopt;
}

bool ZVCameraMediaNameStrategyDecorator::flag(std::string_view key) const {
  if (!optionalFields_) return false;
  const platform::Value* value = optionalFields_->find(key);
  // The flag counts only as a number equal to 1; a missing key, another type or another number
  // leaves it off.
  return value && value->isNumber() && value->toDouble() == 1.0;
}

std::optional<std::string> ZVCameraMediaNameStrategyDecorator::companion(std::string_view extension) const {
  const auto name = strategy_->fileName();
  if (!name) return std::nullopt;
  // GX010042.MP4 with ".WAV" gives GX010042.WAV.
  return ZVCameraMediaNameSchemeStrategy::stem(*name) + std::string(extension);
}
