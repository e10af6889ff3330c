#pragma once
// Where a renderer's frames go: an on-screen layer (0), pixel buffers of an owner (1), or a warp
// (2) or nadir (3) side file written by stitching passes. The base answers for a destination that
// has nothing: no drawable, no pixel buffer, no serializer, not a file generator. Subclasses are
// called on the pipeline's thread (drawable, pixel buffer), the final render's pixel-buffer queue
// (doneWithPixelBuffer) and a GPU completion thread (fileGeneratorFinishPass); they take no locks.
#include <cstdint>
#include <memory>
#include "platform/foundation/Error.h"
#include "platform/gpu/Texture.h"
#include "platform/media/PixelBuffer.h"
#include "platform/ui/Geometry.h"

class ZVWarpSerializer;
class ZVNadirSerializer;

enum ZVRendererDestinationType : int64_t {
  ZVRendererDestinationTypeLayer = 0,
  ZVRendererDestinationTypePixelBuffer = 1,
  ZVRendererDestinationTypeWarpFile = 2,
  ZVRendererDestinationTypeNadirFile = 3,
};

// A drawable of an on-screen layer: the texture the frame is drawn into.
class ZVRendererDrawable {
 public:
  virtual ~ZVRendererDrawable() = default;
  virtual platform::gpu::TexturePtr texture() const = 0;
  // Shows the drawn texture once the command buffer that drew it has completed.
  virtual void present() {}
};

class ZVRendererDestination {
 public:
  explicit ZVRendererDestination(int64_t type = ZVRendererDestinationTypeLayer) : type_(type) {}
  virtual ~ZVRendererDestination() = default;

  int64_t type() const { return type_; }
  bool hasCurrentDrawable() const { return type_ == ZVRendererDestinationTypeLayer; }
  bool hasPixelBuffer() const { return type_ == ZVRendererDestinationTypePixelBuffer; }

  virtual std::shared_ptr<ZVRendererDrawable> currentDrawable() { return nullptr; }
  // A new buffer the caller owns, or none.
  virtual platform::media::PixelBufferPtr createPixelBuffer() { return nullptr; }
  virtual void doneWithPixelBuffer(const platform::media::PixelBufferPtr&, const platform::ErrorPtr&) {}
  virtual platform::Size pixelBufferSize() const { return {}; }
  virtual std::shared_ptr<ZVWarpSerializer> warpSerializer() const { return nullptr; }
  virtual std::shared_ptr<ZVNadirSerializer> nadirSerializer() const { return nullptr; }
  virtual bool fileGenerator() const { return false; }
  virtual void fileGeneratorFinishPassWithError(const platform::ErrorPtr&) {}

 private:
  int64_t type_;
};
