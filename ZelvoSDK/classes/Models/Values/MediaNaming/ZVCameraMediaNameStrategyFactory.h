#pragma once
// Picks the naming scheme of a media-list entry: the classic one, the newer ones for videos and
// for photos, then the dual-lens camera's; the first that accepts the entry wins, completed by the
// entry's optional flags (ZVCameraMediaNameStrategyDecorator). Stateless; any thread.

#include "ZelvoSDK/classes/Models/Values/MediaNaming/ZVCameraMediaNameStrategy.h"

struct ZVCameraMediaListComponents;

class ZVCameraMediaNameStrategyFactory {
 public:
  ZVCameraMediaNameStrategyFactory() = delete;

  // None when no scheme accepts the entry.
  static ZVCameraMediaNameStrategyPtr strategyWithComponents(const ZVCameraMediaListComponents& components);
};
