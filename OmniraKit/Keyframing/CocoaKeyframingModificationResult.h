#pragma once
// The answer of a keyframing edit that can add, delete or move keyframes and moments: the
// engine's result with its change records, or, when the edit was refused (or nobody could be
// asked), an error instead. The keyframing player adds the trim times the edit changed. Made once
// per edit; one thread at a time.
#include <memory>
#include <string_view>

#include "lib-keyframingEngine/src/KeyframingModificationResult.h"
#include "platform/foundation/Error.h"
#include "platform/media/Time.h"

inline constexpr std::string_view kModificationResultErrorDomain = "ModificationResultError";
inline constexpr int64_t kKeyframingRefusalErrorCode = 101;

class CocoaKeyframingModificationResult {
 public:
  // Takes the engine's result. A failed one becomes the error (domain "ModificationResultError",
  // code 101, the engine's text) and is dropped at once.
  explicit CocoaKeyframingModificationResult(std::unique_ptr<KeyframingModificationResult> result);
  // A result that carries only `error`.
  explicit CocoaKeyframingModificationResult(platform::ErrorPtr error) : error_(std::move(error)) {}
  static std::shared_ptr<CocoaKeyframingModificationResult> initWithModificationResult(
      std::unique_ptr<KeyframingModificationResult> result) {
    return std::make_shared<CocoaKeyframingModificationResult>(std::move(result));
  }
  static std::shared_ptr<CocoaKeyframingModificationResult> initWithError(platform::ErrorPtr error) {
    return std::make_shared<CocoaKeyframingModificationResult>(std::move(error));
  }

  void setChangedTrimRangeWithStart(const platform::media::Time& start, const platform::media::Time& end) {
    changedTrimStartTime_ = start;
    changedTrimEndTime_ = end;
  }

  // Null when the result holds an error.
  const KeyframingModificationResult* internalModificationResult() const { return internalModificationResult_.get(); }
  void setInternalModificationResult(std::unique_ptr<KeyframingModificationResult> result) {
    internalModificationResult_ = std::move(result);
  }
  // Invalid unless the edit changed the player's trim times.
  const platform::media::Time& changedTrimStartTime() const { return changedTrimStartTime_; }
  const platform::media::Time& changedTrimEndTime() const { return changedTrimEndTime_; }
  const platform::ErrorPtr& error() const { return error_; }
  void setError(platform::ErrorPtr error) { error_ = std::move(error); }

 private:
  std::unique_ptr<KeyframingModificationResult> internalModificationResult_;
  platform::media::Time changedTrimStartTime_;
  platform::media::Time changedTrimEndTime_;
  platform::ErrorPtr error_;
};
