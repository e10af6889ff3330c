#pragma once
// Told by the video reader coordinator of each whole frame it delivers, before the delivery, with
// the running frame number (1 for the first). Called on the high-priority global queue.

#include <cstdint>

class ZVVideoReaderCoordinatorDelegate {
 public:
  virtual ~ZVVideoReaderCoordinatorDelegate() = default;
  virtual void updateForCurrentFrame(int32_t frameNumber) = 0;
};
