#pragma once
// What an offline client of the older renderer (the data-file exporter, the frame extractor) asks
// of it: render requests and, for the data-file passes, the writing serializers. The older
// renderer answers through withNewRenderer(); tests put a renderer of their own in its place.
// Called from the client's threads, one request at a time.

#include <cstdint>
#include <memory>
#include <span>

#include "OmniraKit/Renderer/ZVRendererPunch.h"
#include "platform/foundation/Error.h"
#include "platform/gpu/SIMD.h"

class ZVNadirSerializer;
class ZVSphericalNewRenderer;
class ZVWarpSerializer;

class ZVOfflineRenderPass {
 public:
  virtual ~ZVOfflineRenderPass() = default;
  // One request each; the frame's end comes through the client's writer. An error means it
  // never will.
  virtual platform::ErrorPtr renderWithFOV(float fov, const platform::simd_float4x4& cameraRotationMatrix,
                                           uint64_t aspectRatio) = 0;
  virtual platform::ErrorPtr renderWithMotion(std::span<const ZVRendererMotionSample> samples, int32_t sampleCount,
                                              uint64_t aspectRatio) = 0;
  virtual std::shared_ptr<ZVWarpSerializer> getWritingWarpSerializer() const = 0;
  virtual std::shared_ptr<ZVNadirSerializer> getWritingNadirSerializer() const = 0;

  // The older renderer itself; none for none.
  static std::shared_ptr<ZVOfflineRenderPass> withNewRenderer(std::shared_ptr<ZVSphericalNewRenderer> renderer);
};
