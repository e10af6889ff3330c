#pragma once
// The answer of the engine edits that add, delete or move keyframes and moments: what changed,
// record by record, so that a timeline updates only the touched elements. A failed result carries
// no records and the engine is as it was.
#include <vector>

#include "lib-keyframingEngine/src/KeyframeChange.h"
#include "lib-keyframingEngine/src/KeyframingTime.h"
#include "lib-keyframingEngine/src/MomentChange.h"

struct KeyframingModificationResult {
  std::vector<KeyframeChange> keyframeChanges;
  std::vector<MomentChange> momentChanges;
  bool endTimeChanged = false;
  KeyframingTime endTime{0};  // valid when endTimeChanged
  bool trimRangeChanged = false;
  bool failed = false;
  const char* errorMessage = nullptr;
  // Set on a result that succeeded but found the engine inconsistent on the way (a chain link to
  // a missing keyframe): the edit was made, the records are valid.
  const char* warningMessage = nullptr;
};
