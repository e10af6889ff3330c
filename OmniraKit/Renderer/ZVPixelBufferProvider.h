#pragma once
// A renderer's frame source: asked once per tick whether it has a new frame, and once per
// stitching pass for the current frame's data. Called on the renderer's pass threads.
#include <memory>
#include "OmniraKit/Renderer/ZVFrameData.h"
#include "platform/foundation/Error.h"

class ZVWarpSerializer;
class ZVNadirSerializer;

class ZVPixelBufferProvider {
 public:
  virtual ~ZVPixelBufferProvider() = default;
  virtual bool hasNewPixelBuffer() = 0;
  virtual std::shared_ptr<ZVFrameData> getCurrentFrameData() = 0;
  virtual void clearCurrentPixelBuffer() {}
  virtual void rendererFailed(const platform::ErrorPtr&) {}
  virtual std::shared_ptr<ZVWarpSerializer> getWarpSerializer() { return nullptr; }
  virtual std::shared_ptr<ZVNadirSerializer> getNadirSerializer() { return nullptr; }
};
