#pragma once
// A moment: from its presentation time, for its duration, the media holds the frame of
// `mediaTime` while presentation time runs on. A plain value with its chain links.
#include <cstdint>

#include "lib-keyframingEngine/src/KeyframingTime.h"

class Moment {
 public:
  Moment(KeyframingTime presentationTime, KeyframingTime duration, KeyframingTime mediaTime)
      : presentationTime(presentationTime), mediaTime(mediaTime), duration(duration) {}

  bool isEqualTo(const Moment& other) const { return presentationTime == other.presentationTime; }

  KeyframingTime presentationTime;
  KeyframingTime mediaTime;
  uint32_t nextKey = 0;
  uint32_t previousKey = 0;
  KeyframingTime duration;
};
