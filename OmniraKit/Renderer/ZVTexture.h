#pragma once
// The renderer's pooled texture: one GPU texture with its usage (which fixes format, type and GPU
// use), a cube-map flag, the device and a UUID that names it across hand-overs. shouldFree() is
// YES exactly while it holds its UUID, that is, while it belongs to a pool and is to be handed
// back with ZVTextureManager::freeTexture(). A hand-over (initWithTransferFromTexture) moves the
// texture and UUID into a new wrapper and empties the old one, which then names the new wrapper so
// that the pool can follow its entry to it. Thread-safe.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/gpu/Device.h"
#include "platform/gpu/TextureCache.h"
#include "platform/media/PixelBuffer.h"

enum ZVTextureUsage : uint64_t {
  ZVTextureUsageToneCurve = 0,
  ZVTextureUsageStitched = 1,
  ZVTextureUsageOneChannelThumbnail = 2,
  ZVTextureUsageHighColorThumbnail = 3,
  ZVTextureUsageFinalOutput = 4,
  ZVTextureUsageEnhancementMask = 5,
  ZVTextureUsageDerivativeOutput = 6,
  ZVTextureUsageCostMap = 7,
  ZVTextureUsageWarpDisplacementMap = 8,
  ZVTextureUsageWarpDisplacementStrip = 9,
  ZVTextureUsageNadirStrip = 10,
  ZVTextureUsage3DLut = 11,
  ZVTextureUsageYImage = 12,
  ZVTextureUsageCbCrImage = 13,
  ZVTextureUsageRGBImage = 14,
};

class ZVTexture;
using ZVTexturePtr = std::shared_ptr<ZVTexture>;

class ZVTexture {
 public:
  // A plain texture of the usage; none for no device, usage 12 or 13 or above 14, or a size the
  // device cannot make.
  static ZVTexturePtr initWithUsage(uint64_t usage, uint64_t width, uint64_t height, uint64_t depth,
                                    platform::gpu::DevicePtr device);
  // A cube of the usage; none for usages 0 and 9 to 14.
  static ZVTexturePtr initCubeMapWithUsage(uint64_t usage, uint64_t width, platform::gpu::DevicePtr device);
  // A view of a plane of the pixel buffer (4: plane 0 as BGRA8Unorm, 12: plane 0 as R8Unorm, 13:
  // plane 1 as RG8Unorm, 14: plane 0 as RGBA8Unorm); none for another usage or a failed view.
  // Views carry no UUID: they belong to no pool.
  static ZVTexturePtr initWithUsage(uint64_t usage, const platform::media::PixelBufferPtr& sourceImage,
                                    const std::shared_ptr<platform::gpu::TextureCache>& textureCache, uint64_t width,
                                    uint64_t height, platform::gpu::DevicePtr device);
  // Takes over the source's texture, usage, device, cube flag and UUID and empties the source.
  static ZVTexturePtr initWithTransferFromTexture(const ZVTexturePtr& source);

  static platform::gpu::TexturePtr newTextureWithUsage(uint64_t usage, uint64_t width, uint64_t height, uint64_t depth,
                                                       const platform::gpu::DevicePtr& device);
  static platform::gpu::TexturePtr newCubeMapTextureWithUsage(uint64_t usage, uint64_t width,
                                                              const platform::gpu::DevicePtr& device);

  // The texture's width, height and depth equal these (the cube flag is not compared).
  bool matchesWidth(uint64_t width, uint64_t height, uint64_t depth) const;
  // A new texture of the usage at the new size (a cube of the new width when this is a cube); the
  // UUID stays. False, and the texture kept, when the new one cannot be made.
  bool resizeWithWidth(uint64_t width, uint64_t height, uint64_t depth);
  // Drops texture and UUID.
  void clearContents();
  bool shouldFree() const;

  platform::gpu::TexturePtr texture() const;
  uint64_t usage() const { return usage_; }
  bool cubeMap() const { return cubeMap_; }
  const platform::gpu::DevicePtr& device() const { return device_; }
  std::string UUID() const;
  // The wrapper a hand-over moved this one's texture into, followed to the last hand-over.
  ZVTexturePtr currentHolder();

 private:
  ZVTexture(uint64_t usage, bool cubeMap, platform::gpu::DevicePtr device, platform::gpu::TexturePtr texture,
            std::string uuid)
      : usage_(usage), cubeMap_(cubeMap), device_(std::move(device)), texture_(std::move(texture)), uuid_(std::move(uuid)) {}

  const uint64_t usage_;
  const bool cubeMap_;
  const platform::gpu::DevicePtr device_;
  mutable std::mutex mutex_;
  platform::gpu::TexturePtr texture_;
  std::string uuid_;
  std::weak_ptr<ZVTexture> transferredTo_;
};
