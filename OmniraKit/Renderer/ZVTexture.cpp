/*
 * Turns a usage number into a GPU texture and wraps it with the identity that a pool tracks. Two
 * tables translate the usage, and make() fills the descriptor from them; the plain and cube
 * factories and resizing all go through it, while pixel-buffer views take their format from a
 * separate switch and come from a texture cache. The usage, cube flag and device are const and are
 * read without locking. The texture, the UUID and the link to a successor can change later, so
 * each wrapper guards them with its own mutex.
 */
#include "OmniraKit/Renderer/ZVTexture.h"

#include <limits>

#include "platform/foundation/RandomUUID.h"

namespace {

using platform::gpu::PixelFormat;
using platform::gpu::StorageMode;
using platform::gpu::TextureType;
constexpr uint32_t kRead = platform::gpu::kTextureUsageShaderRead;
constexpr uint32_t kReadWrite = platform::gpu::kTextureUsageShaderRead | platform::gpu::kTextureUsageShaderWrite;
constexpr uint32_t kReadWriteRender = kReadWrite | platform::gpu::kTextureUsageRenderTarget;

// One table row. When exists is false the other fields are mere fillers, and make() returns null
// before reading them.
struct Kind {
  bool exists;
  TextureType type;
  PixelFormat format;
  uint32_t gpuUsage;
  StorageMode storage;
};

// What a plain texture of each usage is made as; 12 and 13 exist only as pixel-buffer views.
Kind plainKind(uint64_t usage) {
  switch (usage) {
    case 0: return {true, TextureType::Type1D, PixelFormat::R32Float, kRead, StorageMode::Shared};
    case 1: return {true, TextureType::Type2D, PixelFormat::RGBA8Unorm, kReadWriteRender, StorageMode::Shared};
    case 2: return {true, TextureType::Type2D, PixelFormat::R16Unorm, kReadWrite, StorageMode::Shared};
    case 3: return {true, TextureType::Type2D, PixelFormat::RGBA16Unorm, kReadWrite, StorageMode::Shared};
    case 4: return {true, TextureType::Type2D, PixelFormat::BGRA8Unorm, kReadWriteRender, StorageMode::Managed};
    case 5: return {true, TextureType::Type2D, PixelFormat::R32Float, kReadWrite, StorageMode::Shared};
    case 6: return {true, TextureType::Type2D, PixelFormat::RG16Float, kReadWrite, StorageMode::Private};
    case 7: return {true, TextureType::Type2D, PixelFormat::RGBA16Unorm, kReadWrite, StorageMode::Private};
    case 8: return {true, TextureType::Type2D, PixelFormat::RG32Float, kReadWrite, StorageMode::Private};
    case 9: return {true, TextureType::Type1D, PixelFormat::RG32Float, kRead, StorageMode::Shared};
    case 10: return {true, TextureType::Type1D, PixelFormat::R16Unorm, kRead, StorageMode::Private};
    case 11: return {true, TextureType::Type3D, PixelFormat::RGBA16Unorm, kReadWrite, StorageMode::Shared};
    case 14: return {true, TextureType::Type2D, PixelFormat::RGBA8Unorm, kReadWrite, StorageMode::Shared};
    default: return {false, TextureType::Type2D, PixelFormat::Invalid, 0, StorageMode::Shared};
  }
}

// Usages 1 to 8 keep the formats and storage modes of the plain table; only usage 6 differs in GPU
// use, gaining render-target access as a cube.
Kind cubeKind(uint64_t usage) {
  switch (usage) {
    case 1: return {true, TextureType::TypeCube, PixelFormat::RGBA8Unorm, kReadWriteRender, StorageMode::Shared};
    case 2: return {true, TextureType::TypeCube, PixelFormat::R16Unorm, kReadWrite, StorageMode::Shared};
    case 3: return {true, TextureType::TypeCube, PixelFormat::RGBA16Unorm, kReadWrite, StorageMode::Shared};
    case 4: return {true, TextureType::TypeCube, PixelFormat::BGRA8Unorm, kReadWriteRender, StorageMode::Managed};
    case 5: return {true, TextureType::TypeCube, PixelFormat::R32Float, kReadWrite, StorageMode::Shared};
    case 6: return {true, TextureType::TypeCube, PixelFormat::RG16Float, kReadWriteRender, StorageMode::Private};
    case 7: return {true, TextureType::TypeCube, PixelFormat::RGBA16Unorm, kReadWrite, StorageMode::Private};
    case 8: return {true, TextureType::TypeCube, PixelFormat::RG32Float, kReadWrite, StorageMode::Private};
    default: return {false, TextureType::TypeCube, PixelFormat::Invalid, 0, StorageMode::Shared};
  }
}

// The descriptor's sizes are 32 bits wide. Without this test a width of 4294967808 would be cast
// down to 512 and a far smaller texture made without notice.
bool fits(uint64_t v) { return v <= std::numeric_limits<uint32_t>::max(); }

platform::gpu::TexturePtr make(const Kind& kind, uint64_t width, uint64_t height, uint64_t depth,
                               const platform::gpu::DevicePtr& device) {
  // All three sizes must fit, even one that the texture type ignores below.
  if (!kind.exists || !device || !fits(width) || !fits(height) || !fits(depth)) return nullptr;
  platform::gpu::TextureDescriptor d;
  d.textureType = kind.type;
  d.pixelFormat = kind.format;
  d.width = static_cast<uint32_t>(width);
  // The type decides which sizes count: a 1D texture gets height 1 and anything but a 3D one gets
  // depth 1, whatever the caller passed.
  d.height = kind.type == TextureType::Type1D ? 1 : static_cast<uint32_t>(height);
  d.depth = kind.type == TextureType::Type3D ? static_cast<uint32_t>(depth) : 1;
  d.usage = kind.gpuUsage;
  d.storageMode = kind.storage;
  return device->newTexture(d);
}

}  // namespace

platform::gpu::TexturePtr ZVTexture::newTextureWithUsage(uint64_t usage, uint64_t width, uint64_t height,
                                                         uint64_t depth, const platform::gpu::DevicePtr& device) {
  return make(plainKind(usage), width, height, depth, device);
}

platform::gpu::TexturePtr ZVTexture::newCubeMapTextureWithUsage(uint64_t usage, uint64_t width,
                                                                const platform::gpu::DevicePtr& device) {
  // A cube has square faces, so the width serves as the height as well.
  return make(cubeKind(usage), width, width, 1, device);
}

ZVTexturePtr ZVTexture::initWithUsage(uint64_t usage, uint64_t width, uint64_t height, uint64_t depth,
                                      platform::gpu::DevicePtr device) {
  // The texture is made first, while device is still owned here; only afterwards is the device
  // moved into the wrapper. A failure therefore leaves no wrapper without a texture.
  platform::gpu::TexturePtr texture = newTextureWithUsage(usage, width, height, depth, device);
  if (!texture) return nullptr;
  // The constructor is private, which std::make_shared could not reach, so the object is created
  // with new.
  return ZVTexturePtr(new ZVTexture(usage, false, std::move(device), std::move(texture), platform::randomUUIDString()));
}

ZVTexturePtr ZVTexture::initCubeMapWithUsage(uint64_t usage, uint64_t width, platform::gpu::DevicePtr device) {
  platform::gpu::TexturePtr texture = newCubeMapTextureWithUsage(usage, width, device);
  if (!texture) return nullptr;
  return ZVTexturePtr(new ZVTexture(usage, true, std::move(device), std::move(texture), platform::randomUUIDString()));
}

ZVTexturePtr ZVTexture::initWithUsage(uint64_t usage, const platform::media::PixelBufferPtr& sourceImage,
                                      const std::shared_ptr<platform::gpu::TextureCache>& textureCache, uint64_t width,
                                      uint64_t height, platform::gpu::DevicePtr device) {
  // Left unset on purpose: each case either assigns it or returns, so it has a value by the time
  // the cache is called.
  PixelFormat format;
  size_t plane = 0;
  switch (usage) {
    case ZVTextureUsageFinalOutput: format = PixelFormat::BGRA8Unorm; break;
    case ZVTextureUsageYImage: format = PixelFormat::R8Unorm; break;
    case ZVTextureUsageCbCrImage:
      format = PixelFormat::RG8Unorm;
      plane = 1;
      break;
    case ZVTextureUsageRGBImage: format = PixelFormat::RGBA8Unorm; break;
    default: return nullptr;
  }
  if (!sourceImage || !textureCache || !fits(width) || !fits(height)) return nullptr;
  // Plane 1 exists only in a buffer with at least two planes, so a single-plane buffer is refused
  // before the cache is asked for it.
  if (plane == 1 && sourceImage->planeCount() < 2) return nullptr;
  platform::gpu::TexturePtr texture = textureCache->createTextureFromImage(
      sourceImage, format, static_cast<uint32_t>(width), static_cast<uint32_t>(height), plane);
  if (!texture) return nullptr;
  return ZVTexturePtr(new ZVTexture(usage, false, std::move(device), std::move(texture), std::string()));
}

ZVTexturePtr ZVTexture::initWithTransferFromTexture(const ZVTexturePtr& source) {
  if (!source) return nullptr;
  // Only the source needs locking; the new wrapper is unknown to other threads until this returns.
  // Holding the lock throughout means nobody sees the source with its texture gone but its UUID
  // still there.
  std::lock_guard lock(source->mutex_);
  ZVTexturePtr taken(new ZVTexture(source->usage_, source->cubeMap_, source->device_, std::move(source->texture_),
                                   std::move(source->uuid_)));
  source->texture_ = nullptr;
  // A moved-from string may hold anything, so this clear is what makes shouldFree() false on the
  // source.
  source->uuid_.clear();
  // Held weakly, so an emptied wrapper does not keep its successor alive.
  source->transferredTo_ = taken;
  return taken;
}

bool ZVTexture::matchesWidth(uint64_t width, uint64_t height, uint64_t depth) const {
  std::lock_guard lock(mutex_);
  // A wrapper emptied by a hand-over or by clearContents() has no texture and so matches no size.
  return texture_ && texture_->width() == width && texture_->height() == height && texture_->depth() == depth;
}

bool ZVTexture::resizeWithWidth(uint64_t width, uint64_t height, uint64_t depth) {
  // The replacement is made before locking, from const members alone, so readers are not blocked
  // while the device works. A cube ignores the height and depth arguments.
  platform::gpu::TexturePtr texture = cubeMap_ ? newCubeMapTextureWithUsage(usage_, width, device_)
                                               : newTextureWithUsage(usage_, width, height, depth, device_);
  if (!texture) return false;
  std::lock_guard lock(mutex_);
  texture_ = std::move(texture);
  return true;
}

// Usage, cube flag and device remain, so resizeWithWidth() can supply a texture again, but it does
// not bring the UUID back.
void ZVTexture::clearContents() {
  std::lock_guard lock(mutex_);
  texture_ = nullptr;
  uuid_.clear();
}

bool ZVTexture::shouldFree() const {
  std::lock_guard lock(mutex_);
  return !uuid_.empty();
}

platform::gpu::TexturePtr ZVTexture::texture() const {
  std::lock_guard lock(mutex_);
  return texture_;
}

std::string ZVTexture::UUID() const {
  std::lock_guard lock(mutex_);
  return uuid_;
}

// Follows the links recursively: if A was handed over to B and B to C, and both are still alive, A
// gives C. A wrapper that was never handed over gives null.
ZVTexturePtr ZVTexture::currentHolder() {
  ZVTexturePtr next;
  {
    // The lock covers only the reading of the link and is released before the recursion, so no two
    // wrappers' mutexes are held together; next keeps the successor alive meanwhile.
    std::lock_guard lock(mutex_);
    next = transferredTo_.lock();
  }
  if (!next) return nullptr;
  ZVTexturePtr further = next->currentHolder();
  return further ? further : next;
}
