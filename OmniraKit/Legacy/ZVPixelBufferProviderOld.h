#pragma once
// The frame source of an older renderer: the client object that owns the renderer (player view,
// exporter, extractor). The renderer asks it for frames on the requesting thread and, on screen,
// on the stitch passes' queue; taking a frame with getCurrentFrameData() clears the source's
// new-frame mark. readyForPixelBuffers() comes once, on a GPU completion or background thread;
// rendererFailed() on the thread that found the failure.

#include <cstdint>
#include <memory>

#include "OmniraKit/Renderer/ZVFrameData.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

class ZVERSStabilizationParser;
class ZVWarpSerializer;
class ZVNadirSerializer;

class ZVPixelBufferProviderOld {
 public:
  virtual ~ZVPixelBufferProviderOld() = default;
  virtual bool hasNewPixelBuffer() = 0;
  virtual bool mediaNeedsToBeStitched() = 0;
  virtual int64_t sourceProjection() = 0;
  virtual std::shared_ptr<ZVFrameData> getCurrentFrameData() = 0;
  virtual void clearCurrentPixelBuffer() = 0;
  // An array of numbers, or null.
  virtual platform::Value getEACOverlapScales() = 0;
  virtual std::shared_ptr<ZVERSStabilizationParser> getERSStabilizationParser() = 0;
  virtual std::shared_ptr<ZVWarpSerializer> getWarpSerializer() = 0;
  virtual std::shared_ptr<ZVNadirSerializer> getNadirSerializer() = 0;
  virtual void readyForPixelBuffers() = 0;
  virtual void rendererFailed(const platform::ErrorPtr& error) = 0;
};
