/*
 * Makes textures in two ways, over zeroed memory of their own or over someone else's, and copies
 * texel blocks between them and caller memory. Both makers check sizes before any object exists,
 * and the flag they leave in ownsMemory_ decides whether the destructor frees the base pointer.
 * The two copy methods pass each request through contains() first, because row() does plain
 * address arithmetic with no bounds check.
 */
#include "platform/gpu/Texture.h"

#include <cstdlib>
#include <cstring>

namespace platform::gpu {
namespace {

constexpr size_t kAlignment = 64;

}  // namespace

TexturePtr Texture::create(const TextureDescriptor& d) {
  const size_t texel = bytesPerPixel(d.pixelFormat);
  uint32_t height = d.height, depth = d.depth;
  // Unused sides are forced to 1 before the size check, so a 1-D descriptor with height 0 is still
  // accepted.
  switch (d.textureType) {
    case TextureType::Type1D: height = depth = 1; break;
    case TextureType::Type2D: depth = 1; break;
    case TextureType::TypeCube:
      depth = 1;
      if (d.width != d.height) return nullptr;
      break;
    case TextureType::Type3D: break;
    default: return nullptr;
  }
  if (texel == 0 || d.mipmapLevelCount != 1 || d.width == 0 || height == 0 || depth == 0 || d.width > kMaxSide ||
      height > kMaxSide || depth > kMaxSide) {
    return nullptr;
  }
  // A cube of side 256 with 4-byte texels has rows of 1024 bytes and takes 1024 × 256 × 6 =
  // 1572864 bytes.
  const size_t slices = d.textureType == TextureType::TypeCube ? 6 : depth;
  const size_t bytesPerRow = size_t{d.width} * texel;
  const size_t bytes = bytesPerRow * height * slices;
  // Dividing back exposes a product that wrapped around size_t, which would otherwise allocate too
  // little for the rows.
  if (bytes / slices / height != bytesPerRow) return nullptr;
  // aligned_alloc wants a size that is a multiple of the alignment, so 100 bytes are rounded up to
  // 128.
  void* memory = std::aligned_alloc(kAlignment, (bytes + kAlignment - 1) / kAlignment * kAlignment);
  if (memory == nullptr) return nullptr;
  std::memset(memory, 0, bytes);
  TexturePtr texture(new Texture);
  texture->type_ = d.textureType;
  texture->format_ = d.pixelFormat;
  texture->width_ = d.width;
  texture->height_ = height;
  texture->depth_ = depth;
  texture->usage_ = d.usage;
  texture->storage_ = d.storageMode;
  texture->bytesPerRow_ = bytesPerRow;
  texture->base_ = static_cast<uint8_t*>(memory);
  texture->ownsMemory_ = true;
  return texture;
}

TexturePtr Texture::createView(std::shared_ptr<void> owner, uint8_t* base, size_t bytesPerRow, PixelFormat format,
                               uint32_t width, uint32_t height) {
  const size_t texel = bytesPerPixel(format);
  // The length of the memory at `base` is not known here: the caller must make sure that `height`
  // rows are really there.
  if (base == nullptr || texel == 0 || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
      size_t{width} * texel > bytesPerRow) {
    return nullptr;
  }
  TexturePtr texture(new Texture);
  texture->format_ = format;
  texture->width_ = width;
  texture->height_ = height;
  texture->usage_ = kTextureUsageShaderRead | kTextureUsageShaderWrite | kTextureUsageRenderTarget;
  texture->bytesPerRow_ = bytesPerRow;
  // ownsMemory_ stays false, so destroying the view only drops its hold on the owner.
  texture->base_ = base;
  // A view always names its owner, so that isView() holds even for an owner-less caller.
  texture->owner_ = owner ? std::move(owner) : std::make_shared<int>(0);
  return texture;
}

Texture::~Texture() {
  if (ownsMemory_) std::free(base_);
}

bool Texture::contains(const Region& r, uint32_t slice) const {
  // The sums are made in 64 bits: 4294967295 + 2 stays far above the width, where 32 bits would
  // wrap it to 1.
  const uint64_t x = r.origin.x, y = r.origin.y, z = r.origin.z;
  if (r.size.width == 0 || r.size.height == 0 || r.size.depth == 0) return false;
  if (x + r.size.width > width_ || y + r.size.height > height_) return false;
  // Depth slices are chosen by the region's z alone, so `slice` must be 0; for the other types
  // `slice` picks the face and the region must be flat.
  if (type_ == TextureType::Type3D) return slice == 0 && z + r.size.depth <= depth_;
  return z == 0 && r.size.depth == 1 && slice < sliceCount();
}

bool Texture::replaceRegion(const Region& r, uint32_t mipmapLevel, uint32_t slice, const void* bytes,
                            size_t bytesPerRow, size_t bytesPerImage) {
  const size_t rowBytes = size_t{r.size.width} * bytesPerPixel(format_);
  if (mipmapLevel != 0 || bytes == nullptr || !contains(r, slice) || bytesPerRow < rowBytes) return false;
  // With a single layer z stays 0 and bytesPerImage is never used, which is why the short overload
  // may pass 0.
  if (r.size.depth > 1 && bytesPerImage < bytesPerRow * r.size.height) return false;
  const auto* source = static_cast<const uint8_t*>(bytes);
  const size_t x = size_t{r.origin.x} * bytesPerPixel(format_);
  for (uint32_t z = 0; z < r.size.depth; ++z) {
    const uint32_t s = type_ == TextureType::Type3D ? r.origin.z + z : slice;
    for (uint32_t y = 0; y < r.size.height; ++y)
      std::memcpy(row(r.origin.y + y, s) + x, source + z * bytesPerImage + y * bytesPerRow, rowBytes);
  }
  return true;
}

bool Texture::getBytes(void* bytes, size_t bytesPerRow, size_t bytesPerImage, const Region& r, uint32_t mipmapLevel,
                       uint32_t slice) const {
  const size_t rowBytes = size_t{r.size.width} * bytesPerPixel(format_);
  // All checks come before the first memcpy, so a refused call leaves the caller's buffer
  // untouched.
  if (mipmapLevel != 0 || bytes == nullptr || !contains(r, slice) || bytesPerRow < rowBytes) return false;
  if (r.size.depth > 1 && bytesPerImage < bytesPerRow * r.size.height) return false;
  auto* target = static_cast<uint8_t*>(bytes);
  const size_t x = size_t{r.origin.x} * bytesPerPixel(format_);
  for (uint32_t z = 0; z < r.size.depth; ++z) {
    const uint32_t s = type_ == TextureType::Type3D ? r.origin.z + z : slice;
    for (uint32_t y = 0; y < r.size.height; ++y)
      std::memcpy(target + z * bytesPerImage + y * bytesPerRow, row(r.origin.y + y, s) + x, rowBytes);
  }
  return true;
}

}  // namespace platform::gpu
