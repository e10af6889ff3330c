#pragma once
// Tells the rotation, in degrees, that the frames being assembled carry. Any thread.

#include <cstdint>
#include <memory>

class ZVVideoFrameRotationProvider {
 public:
  virtual ~ZVVideoFrameRotationProvider() = default;
  virtual uint64_t rotation() const = 0;
};

using ZVVideoFrameRotationProviderPtr = std::shared_ptr<ZVVideoFrameRotationProvider>;
