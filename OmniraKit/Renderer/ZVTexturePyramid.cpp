/*
 * Allocates the level textures of 2-D, cube-map and warp-overlay pyramids and writes no pixels
 * into them. Both init functions go through make, which stores the request and then calls build;
 * build picks a level builder from the cube flag and the usage, and resizeWithWidth reaches the
 * same build with new sizes. The builders work out sizes in 64 bits and makeLevel checks usage,
 * device and side limit before it asks for a texture. One failing level discards the whole set, so
 * a pyramid never holds part of one. The usage, cube flag and device must be stored before build,
 * which reads them from the object.
 */
#include "OmniraKit/Renderer/ZVTexturePyramid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using platform::gpu::PixelFormat;
using platform::gpu::StorageMode;
using platform::gpu::TextureDescriptor;

constexpr uint32_t kReadWrite = platform::gpu::kTextureUsageShaderRead | platform::gpu::kTextureUsageShaderWrite;

// Level i of a side: max(ceil(side / s^i), 1).
uint64_t levelSide(uint64_t side, double downscale, int32_t level) {
  // Each level is worked out from the base side, not from the level above, so rounding up does not
  // accumulate: side 11 at downscale 1.5 gives 11 / 2.25 = 4.9, so 5, for level 2, where going
  // through level 1 (8) would give 6.
  const double v = std::ceil(static_cast<double>(side) / std::pow(downscale, level));
  // The negated test also catches NaN, which a plain v < 1 would let through to the cast.
  if (!(v >= 1)) return 1;
  // The bound lies just under 2^64, because casting a double beyond the integer's range is
  // undefined. A non-zero side with a downscale of 0 is infinite and ends here.
  return v >= 1.8e19 ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(v);
}

struct LevelKind {
  PixelFormat format;
  uint32_t usage;
  StorageMode storage;
};

// Cube levels are render targets as well, except for the warp overlay, which has no cube form.
// That case fills kind and still returns false, so the result must be tested before kind is used.
bool levelKind(uint64_t usage, bool cube, LevelKind& kind) {
  const uint32_t render = cube ? uint32_t{platform::gpu::kTextureUsageRenderTarget} : 0u;
  switch (usage) {
    case ZVTexturePyramidUsageMaskPyramid: kind = {PixelFormat::R8Unorm, kReadWrite | render, StorageMode::Private}; return true;
    case ZVTexturePyramidUsageGaussianPyramid:
      kind = {PixelFormat::RGBA8Unorm, kReadWrite | render, StorageMode::Private};
      return true;
    case ZVTexturePyramidUsageLaplacianPyramid:
      kind = {PixelFormat::RGBA8Unorm, kReadWrite | render, StorageMode::Shared};
      return true;
    case ZVTexturePyramidUsageWarpOverlayPyramid:
      kind = {PixelFormat::RGBA16Unorm, kReadWrite, StorageMode::Private};
      return !cube;
    default: return false;
  }
}

platform::gpu::TexturePtr makeLevel(uint64_t usage, bool cube, uint64_t width, uint64_t height,
                                    const platform::gpu::DevicePtr& device) {
  LevelKind kind;
  // The order matters: levelKind fills kind before it is read, and the sides are compared while
  // still 64 bits wide. Narrowed first, a side of 2^32 + 16 would pass as 16.
  if (!device || !levelKind(usage, cube, kind) || width > platform::gpu::Texture::kMaxSide ||
      height > platform::gpu::Texture::kMaxSide) {
    return nullptr;
  }
  TextureDescriptor d = cube ? TextureDescriptor::textureCube(kind.format, static_cast<uint32_t>(width))
                             : TextureDescriptor::texture2D(kind.format, static_cast<uint32_t>(width),
                                                            static_cast<uint32_t>(height));
  d.usage = kind.usage;
  d.storageMode = kind.storage;
  return device->newTexture(d);
}

}  // namespace

ZVTexturePyramidPtr ZVTexturePyramid::make(uint64_t usage, uint64_t width, uint64_t height, double downscale,
                                           int32_t levels, platform::Value options, platform::gpu::DevicePtr device,
                                           bool cube) {
  ZVTexturePyramidPtr pyramid(new ZVTexturePyramid);
  pyramid->usage_ = usage;
  pyramid->width_ = width;
  pyramid->height_ = height;
  pyramid->downScale_ = downscale;
  pyramid->cubeMap_ = cube;
  pyramid->options_ = std::move(options);
  pyramid->device_ = std::move(device);
  std::optional<TextureArray> levelsMade = pyramid->build(width, height, downscale, levels);
  // In the two builders that take a level count, a count of 0 or less is no failure by itself: the
  // result is an empty array, and the caller gets a pyramid without textures instead of null.
  if (!levelsMade) return nullptr;
  pyramid->textureArray_ = std::move(*levelsMade);
  return pyramid;
}

ZVTexturePyramidPtr ZVTexturePyramid::initWithUsage(uint64_t usage, uint64_t width, uint64_t height, double downscale,
                                                    int32_t levels, platform::Value options,
                                                    platform::gpu::DevicePtr device) {
  return make(usage, width, height, downscale, levels, std::move(options), std::move(device), false);
}

ZVTexturePyramidPtr ZVTexturePyramid::initCubeMapTexturePyramidWithUsage(uint64_t usage, uint64_t width,
                                                                         double downscale, int32_t levels,
                                                                         platform::Value options,
                                                                         platform::gpu::DevicePtr device) {
  return make(usage, width, width, downscale, levels, std::move(options), std::move(device), true);
}

std::optional<ZVTexturePyramid::TextureArray> ZVTexturePyramid::build(uint64_t width, uint64_t height,
                                                                      double downscale, int32_t levels) const {
  // The cube test comes first so that a warp-overlay cube reaches the cube builder, which refuses
  // it, and is not built as a 2-D overlay.
  if (cubeMap_) return newCubeMapTexturePyramidArrayWithUsage(usage_, width, downscale, levels);
  if (usage_ == ZVTexturePyramidUsageWarpOverlayPyramid)
    return newWarpOverlayPyramidWithWidth(width, height, static_cast<float>(downscale));
  return newTexturePyramidArrayWithUsage(usage_, width, height, downscale, levels);
}

// The count is compared with the textures actually held; for a warp overlay that number comes from
// the halving, not from the count passed to make. After a failed resize the array is empty, so no
// positive count matches, even though the fields already hold the new size.
bool ZVTexturePyramid::matchesWidth(uint64_t width, uint64_t height, double downscale, int32_t levels) const {
  return width_ == width && height_ == height && downScale_ == downscale && levels >= 0 &&
         textureArray_.size() == static_cast<size_t>(levels);
}

void ZVTexturePyramid::resizeWithWidth(uint64_t width, uint64_t height, double downscale, int32_t levels) {
  width_ = width;
  height_ = cubeMap_ ? width : height;
  downScale_ = downscale;
  // The old textures stay in textureArray_ until the new set is complete, so both sets take up
  // memory during a resize.
  std::optional<TextureArray> levelsMade = build(width_, height_, downscale, levels);
  textureArray_ = levelsMade ? std::move(*levelsMade) : TextureArray();
}

std::optional<ZVTexturePyramid::TextureArray> ZVTexturePyramid::newTexturePyramidArrayWithUsage(
    uint64_t usage, uint64_t width, uint64_t height, double downscale, int32_t levels) const {
  TextureArray array;
  if (levels <= 0) return array;
  array.reserve(static_cast<size_t>(levels));
  for (int32_t i = 0; i < levels; ++i) {
    // Level 0 takes the side as given, without a trip through double, so a zero side stays 0 here
    // and is not raised to 1.
    const uint64_t w = i == 0 ? width : levelSide(width, downscale, i);
    const uint64_t h = i == 0 ? height : levelSide(height, downscale, i);
    platform::gpu::TexturePtr level = newTextureWithUsage(usage, w, h, i, device_);
    if (!level) return std::nullopt;
    array.push_back(std::move(level));
  }
  return array;
}

std::optional<ZVTexturePyramid::TextureArray> ZVTexturePyramid::newCubeMapTexturePyramidArrayWithUsage(
    uint64_t usage, uint64_t width, double downscale, int32_t levels) const {
  if (usage == ZVTexturePyramidUsageWarpOverlayPyramid) return std::nullopt;
  TextureArray array;
  if (levels <= 0) return array;
  array.reserve(static_cast<size_t>(levels));
  for (int32_t i = 0; i < levels; ++i) {
    platform::gpu::TexturePtr level =
        newCubeMapTextureWithUsage(usage, i == 0 ? width : levelSide(width, downscale, i), i, device_);
    if (!level) return std::nullopt;
    array.push_back(std::move(level));
  }
  return array;
}

std::optional<ZVTexturePyramid::TextureArray> ZVTexturePyramid::newWarpOverlayPyramidWithWidth(
    uint64_t width, uint64_t overlapBandsWidth, float bandAspectRatio) const {
  TextureArray array;
  // Adds one level of width w, its height cut to a whole number: 101 at a ratio of 0.5 gives 50.
  // False means that no texture was made.
  auto add = [&](uint64_t w) {
    const float scaled = static_cast<float>(w) * bandAspectRatio;
    // Out of range (or NaN) leaves a height no level can have, so the build fails cleanly.
    const uint64_t h = scaled >= 0 && scaled < 4294967040.0f ? static_cast<unsigned>(scaled)
                                                             : std::numeric_limits<uint64_t>::max();
    platform::gpu::TexturePtr level =
        newTextureWithUsage(ZVTexturePyramidUsageWarpOverlayPyramid, w, h, static_cast<int32_t>(array.size()), device_);
    if (!level) return false;
    array.push_back(std::move(level));
    return true;
  };
  uint64_t w = width;
  // Halving reaches 0 at last, which a band width of 0 would accept for ever.
  for (; w > 0 && w >= overlapBandsWidth; w /= 2)
    if (!add(w)) return std::nullopt;
  // Closes the stack at the band width unless the halving already landed on it. Width 100 with
  // band 30 gives 100 and 50, stops at 25, and as 50 > 30 adds 30. Width 120 gives 120, 60 and 30,
  // stops at 15, and as 30 > 30 fails adds no second 30. Width 20 skips the loop and gives the
  // single level 30; width 10 gives none.
  if (2 * w > overlapBandsWidth && !add(overlapBandsWidth)) return std::nullopt;
  return array;
}

// The level index is unnamed and has no effect on the texture; the size passed in is already that
// of the level.
platform::gpu::TexturePtr ZVTexturePyramid::newTextureWithUsage(uint64_t usage, uint64_t width, uint64_t height,
                                                                int32_t, const platform::gpu::DevicePtr& device) {
  return makeLevel(usage, false, width, height, device);
}

platform::gpu::TexturePtr ZVTexturePyramid::newCubeMapTextureWithUsage(uint64_t usage, uint64_t width, int32_t,
                                                                       const platform::gpu::DevicePtr& device) {
  return makeLevel(usage, true, width, width, device);
}
