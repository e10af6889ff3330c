#pragma once
// The media time of a presentation time, and whether that presentation time lies inside a moment
// (where the media holds still).
#include "platform/media/Time.h"

struct KeyframingMediaTime {
  platform::media::Time mediaTime;
  bool insideMoment = false;
};
