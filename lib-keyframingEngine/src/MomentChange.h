#pragma once
// One moment as an edit left it. A deleted record carries only its key and type.
#include <cstdint>

#include "lib-keyframingEngine/src/KeyframingChangeType.h"
#include "lib-keyframingEngine/src/KeyframingTime.h"

struct MomentChange {
  uint32_t key = 0;
  KeyframingChangeType changeType = KeyframingChangeType::Added;
  KeyframingTime presentationTime{0};
  uint32_t previousKey = 0;
  uint32_t nextKey = 0;
  KeyframingTime mediaTime{0};
  KeyframingTime duration{0};
};
