/*
 * Splits an engine result into a stored result or an error, so a refused edit exposes no change
 * records.
 */
#include "OmniraKit/Keyframing/CocoaKeyframingModificationResult.h"

#include "OmniraKit/Keyframing/KeyframingConversions.h"

CocoaKeyframingModificationResult::CocoaKeyframingModificationResult(
    std::unique_ptr<KeyframingModificationResult> result) {
  if (result && result->failed) {
    error_ = KeyframingConversions::errorWithDescription(kModificationResultErrorDomain, kKeyframingRefusalErrorCode,
                                                         result->errorMessage ? result->errorMessage : "");
    return;
  }
  // A null result also lands here, leaving both members empty.
  internalModificationResult_ = std::move(result);
}
