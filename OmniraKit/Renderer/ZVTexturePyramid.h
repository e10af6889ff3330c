#pragma once
// A 2-D or cube-map stack of level textures of one pyramid usage (mask, Gaussian, Laplacian, warp
// overlay), level 0 first, each level the one above divided by the downscale. The texture manager
// makes, matches and resizes pyramids on its serial queue; a pyramid has no lock of its own.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/gpu/Device.h"

enum ZVTexturePyramidUsage : uint64_t {
  ZVTexturePyramidUsageMaskPyramid = 0,
  ZVTexturePyramidUsageGaussianPyramid = 1,
  ZVTexturePyramidUsageLaplacianPyramid = 2,
  ZVTexturePyramidUsageWarpOverlayPyramid = 3,
};

class ZVTexturePyramid;
using ZVTexturePyramidPtr = std::shared_ptr<ZVTexturePyramid>;

class ZVTexturePyramid {
 public:
  using TextureArray = std::vector<platform::gpu::TexturePtr>;

  // None when a level texture cannot be made (or, for a cube, for the warp-overlay usage). For
  // the warp overlay, `height` is the overlap band width, `downscale` the band aspect ratio and
  // `levels` is not read.
  static ZVTexturePyramidPtr initWithUsage(uint64_t usage, uint64_t width, uint64_t height, double downscale,
                                           int32_t levels, platform::Value options, platform::gpu::DevicePtr device);
  static ZVTexturePyramidPtr initCubeMapTexturePyramidWithUsage(uint64_t usage, uint64_t width, double downscale,
                                                                int32_t levels, platform::Value options,
                                                                platform::gpu::DevicePtr device);

  // Width, height and downscale equal the stored ones exactly and the array holds `levels` levels.
  bool matchesWidth(uint64_t width, uint64_t height, double downscale, int32_t levels) const;
  // Rebuilds the levels for the new values (2-D or cube as before) and records them; when the new
  // levels cannot be made the pyramid is left with no level array.
  void resizeWithWidth(uint64_t width, uint64_t height, double downscale, int32_t levels);

  // The level builders; none when a level cannot be made.
  std::optional<TextureArray> newTexturePyramidArrayWithUsage(uint64_t usage, uint64_t width, uint64_t height,
                                                              double downscale, int32_t levels) const;
  std::optional<TextureArray> newCubeMapTexturePyramidArrayWithUsage(uint64_t usage, uint64_t width, double downscale,
                                                                     int32_t levels) const;
  std::optional<TextureArray> newWarpOverlayPyramidWithWidth(uint64_t width, uint64_t overlapBandsWidth,
                                                             float bandAspectRatio) const;
  static platform::gpu::TexturePtr newTextureWithUsage(uint64_t usage, uint64_t width, uint64_t height,
                                                       int32_t pyramidLevel, const platform::gpu::DevicePtr& device);
  static platform::gpu::TexturePtr newCubeMapTextureWithUsage(uint64_t usage, uint64_t width, int32_t pyramidLevel,
                                                              const platform::gpu::DevicePtr& device);

  const TextureArray& textureArray() const { return textureArray_; }
  uint64_t usage() const { return usage_; }
  uint64_t width() const { return width_; }
  uint64_t height() const { return height_; }
  double downScale() const { return downScale_; }
  bool cubeMap() const { return cubeMap_; }
  const platform::Value& options() const { return options_; }
  const platform::gpu::DevicePtr& device() const { return device_; }

 private:
  ZVTexturePyramid() = default;
  static ZVTexturePyramidPtr make(uint64_t usage, uint64_t width, uint64_t height, double downscale, int32_t levels,
                                  platform::Value options, platform::gpu::DevicePtr device, bool cube);
  std::optional<TextureArray> build(uint64_t width, uint64_t height, double downscale, int32_t levels) const;

  TextureArray textureArray_;
  uint64_t usage_ = 0;
  uint64_t width_ = 0, height_ = 0;
  double downScale_ = 1;
  bool cubeMap_ = false;
  platform::Value options_;
  platform::gpu::DevicePtr device_;
};
