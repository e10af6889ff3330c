#pragma once
// An image the GPU stand-in reads and writes: 1-D, 2-D, 3-D or cube (six faces), one mip level,
// rows packed one after another, slices (cube faces, 3-D depth) one after another. A texture
// either owns its memory (made from a descriptor, zero-filled) or views memory of another object,
// a pixel buffer's plane, which it keeps alive while anyone holds the view. Like GPU memory it has
// no lock: the command queues' ordering and the callers keep writers apart.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gpu/Region.h"
#include "platform/gpu/TextureDescriptor.h"

namespace platform::gpu {

class Texture;
using TexturePtr = std::shared_ptr<Texture>;

class Texture {
 public:
  // Largest side of any texture: well inside size_t for six faces of eight-byte texels.
  static constexpr uint32_t kMaxSide = 16384;

  // None for a size of 0, a side above kMaxSide, an unknown format, a cube that is not square,
  // more than one mip level, or memory that cannot be had. A 1-D texture has height and depth 1,
  // a 2-D or cube one depth 1, whatever the descriptor says.
  static TexturePtr create(const TextureDescriptor& descriptor);
  // A 2-D view of `width` × `height` texels of `format` at `base`, rows `bytesPerRow` apart,
  // holding `owner` alive. None when the rows cannot hold the texels.
  static TexturePtr createView(std::shared_ptr<void> owner, uint8_t* base, size_t bytesPerRow, PixelFormat format,
                               uint32_t width, uint32_t height);

  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  TextureType textureType() const { return type_; }
  PixelFormat pixelFormat() const { return format_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  uint32_t depth() const { return depth_; }
  // 6 for a cube, 1 otherwise.
  uint32_t arrayLength() const { return type_ == TextureType::TypeCube ? 6 : 1; }
  uint32_t mipmapLevelCount() const { return 1; }
  uint32_t usage() const { return usage_; }
  StorageMode storageMode() const { return storage_; }
  bool isView() const { return owner_ != nullptr; }
  const std::string& label() const { return label_; }
  void setLabel(std::string label) { label_ = std::move(label); }

  size_t bytesPerRow() const { return bytesPerRow_; }
  // Faces of a cube, depth slices of a 3-D texture.
  uint32_t sliceCount() const { return type_ == TextureType::TypeCube ? 6 : depth_; }
  // Row y of slice `slice`; callers keep both inside the texture.
  uint8_t* row(uint32_t y, uint32_t slice = 0) { return base_ + (size_t{slice} * height_ + y) * bytesPerRow_; }
  const uint8_t* row(uint32_t y, uint32_t slice = 0) const {
    return base_ + (size_t{slice} * height_ + y) * bytesPerRow_;
  }

  // Copies texels in or out of `region` of cube face `slice` (3-D textures: the region's depth
  // picks the slices, `bytesPerImage` apart). False, and nothing copied, for a region outside the
  // texture, a mip level other than 0, or source rows shorter than the region's.
  bool replaceRegion(const Region& region, uint32_t mipmapLevel, uint32_t slice, const void* bytes, size_t bytesPerRow,
                     size_t bytesPerImage = 0);
  bool getBytes(void* bytes, size_t bytesPerRow, size_t bytesPerImage, const Region& region, uint32_t mipmapLevel,
                uint32_t slice = 0) const;
  bool replaceRegion(const Region& region, uint32_t mipmapLevel, const void* bytes, size_t bytesPerRow) {
    return replaceRegion(region, mipmapLevel, 0, bytes, bytesPerRow, 0);
  }
  bool getBytes(void* bytes, size_t bytesPerRow, const Region& region, uint32_t mipmapLevel) const {
    return getBytes(bytes, bytesPerRow, 0, region, mipmapLevel, 0);
  }

  // Whether `region` of slice `slice` lies inside the texture.
  bool contains(const Region& region, uint32_t slice) const;

 private:
  Texture() = default;

  TextureType type_ = TextureType::Type2D;
  PixelFormat format_ = PixelFormat::Invalid;
  uint32_t width_ = 0, height_ = 0, depth_ = 1;
  uint32_t usage_ = 0;
  StorageMode storage_ = StorageMode::Shared;
  size_t bytesPerRow_ = 0;
  uint8_t* base_ = nullptr;
  bool ownsMemory_ = false;
  std::shared_ptr<void> owner_;
  std::string label_;
};

}  // namespace platform::gpu
