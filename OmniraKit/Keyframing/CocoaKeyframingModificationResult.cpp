#include "OmniraKit/Keyframing/CocoaKeyframingModificationResult.h"

#include <string>

CocoaKeyframingModificationResult::CocoaKeyframingModificationResult(
    std::unique_ptr<KeyframingModificationResult> result) {
  if (result && result->failed) {
    const std::string text = result->errorMessage ? result->errorMessage : "";
    error_ = platform::Error::make(std::string(kModificationResultErrorDomain), kKeyframingRefusalErrorCode,
                                   platform::Value::dictionary({{platform::Value(platform::kLocalizedDescriptionKey),
                                                                 platform::Value(text)}}));
    return;
  }
  internalModificationResult_ = std::move(result);
}
