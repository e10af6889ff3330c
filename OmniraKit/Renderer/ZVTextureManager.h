#pragma once
// The renderer's pool of textures and texture pyramids, by usage and size: a request takes a
// free one that matches, else resizes the one freed longest ago, else makes one; freeing puts it
// back at the front of its free list. Pixel-buffer planes are wrapped as textures that belong to
// no pool. Every get, free, synced count and status runs as one synchronous task on the
// manager's serial queue; called from a task already on that queue, it runs in place.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OmniraKit/Renderer/ZVTexture.h"
#include "OmniraKit/Renderer/ZVTexturePyramid.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/gpu/TextureCache.h"

class ZVTextureManager {
 public:
  // None for no device.
  static std::shared_ptr<ZVTextureManager> initWithDevice(platform::gpu::DevicePtr device);
  ~ZVTextureManager();

  ZVTexturePtr getTextureWithUsage(uint64_t usage, uint64_t width, uint64_t height);
  ZVTexturePtr getTextureWithUsage(uint64_t usage, uint64_t width, uint64_t height, uint64_t depth);
  // None for usages with no cube form (0, 9 to 14 and above).
  ZVTexturePtr getCubeMapTextureWithUsage(uint64_t usage, uint64_t width);
  // A view of one plane of the buffer, not pooled.
  ZVTexturePtr getTextureWithUsage(uint64_t usage, const platform::media::PixelBufferPtr& sourceImage, uint64_t width,
                                   uint64_t height);

  ZVTexturePyramidPtr getTexturePyramidWithUsage(uint64_t usage, uint64_t width, uint64_t height, double downscale,
                                                 int32_t levels, const platform::Value& options);
  ZVTexturePyramidPtr getCubeMapTexturePyramidWithUsage(uint64_t usage, uint64_t width, double downscale,
                                                        int32_t levels, const platform::Value& options);
  ZVTexturePyramidPtr getWarpOverlayPyramidWithWidth(uint64_t width, uint64_t overlapBandsWidth,
                                                     float bandAspectRatio);

  // Back to the pool. A texture is found by its UUID, or as the wrapper its active entry was
  // handed over to; one not found (a view, a second free) is left alone.
  void freeTexture(const ZVTexturePtr& texture);
  // A null pyramid, or one with no level textures, is left alone.
  void freeTexturePyramid(const ZVTexturePyramidPtr& pyramid);

  // synced NO skips the queue, for code already on it.
  size_t numberOfTexturesForTextureUsage(uint64_t usage, bool free, bool synced = true);
  size_t numberOfTexturePyramidsForTexturePyramidUsage(uint64_t usage, bool free, bool synced = true);
  size_t totalNumberOfTexturesFree(bool free, bool synced = true);
  size_t totalNumberOfTexturePyramidsFree(bool free, bool synced = true);
  std::string status();

  static std::optional<std::string_view> keyFromTextureUsage(uint64_t usage);
  static std::optional<std::string_view> keyFromTexturePyramidUsage(uint64_t usage);

  const std::shared_ptr<platform::DispatchQueue>& serialQueue() const { return queue_; }
  const platform::gpu::DevicePtr& device() const { return device_; }

 private:
  explicit ZVTextureManager(platform::gpu::DevicePtr device);
  template <class F>
  auto onQueue(F&& f) -> decltype(f());
  ZVTexturePtr getTexture(uint64_t usage, uint64_t width, uint64_t height, uint64_t depth, bool cube);
  ZVTexturePyramidPtr getPyramid(uint64_t usage, uint64_t width, uint64_t height, double downscale, int32_t levels,
                                 const platform::Value& options, bool cube);
  size_t countTexturesLocked(uint64_t usage, bool free);
  size_t countPyramidsLocked(uint64_t usage, bool free);

  platform::gpu::DevicePtr device_;
  std::shared_ptr<platform::gpu::TextureCache> textureCache_;
  std::shared_ptr<platform::DispatchQueue> queue_;
  // By usage key; arrays made empty on first look-up.
  std::map<std::string, std::vector<ZVTexturePtr>, std::less<>> activeTextures_, freeTextures_;
  std::map<std::string, std::vector<ZVTexturePyramidPtr>, std::less<>> activePyramids_, freePyramids_;
};
