#pragma once
// What a texture is made with: type, texel format, size, GPU usage and storage. The usage and
// storage are kept as asked (memory is shared with the CPU here) so that callers and tests can see
// what was asked for.

#include <cstdint>

#include "platform/gpu/PixelFormat.h"

namespace platform::gpu {

enum class TextureType : uint32_t { Type1D = 0, Type2D = 2, TypeCube = 5, Type3D = 7 };

// Bits, as Metal numbers them.
enum TextureUsage : uint32_t {
  kTextureUsageUnknown = 0,
  kTextureUsageShaderRead = 1,
  kTextureUsageShaderWrite = 2,
  kTextureUsageRenderTarget = 4,
};

enum class StorageMode : uint32_t { Shared = 0, Managed = 1, Private = 2 };

struct TextureDescriptor {
  TextureType textureType = TextureType::Type2D;
  PixelFormat pixelFormat = PixelFormat::RGBA8Unorm;
  uint32_t width = 1, height = 1, depth = 1;
  uint32_t mipmapLevelCount = 1;
  uint32_t usage = kTextureUsageShaderRead;
  StorageMode storageMode = StorageMode::Shared;

  static TextureDescriptor texture2D(PixelFormat format, uint32_t width, uint32_t height) {
    TextureDescriptor d;
    d.pixelFormat = format;
    d.width = width;
    d.height = height;
    return d;
  }
  static TextureDescriptor textureCube(PixelFormat format, uint32_t size) {
    TextureDescriptor d = texture2D(format, size, size);
    d.textureType = TextureType::TypeCube;
    return d;
  }
};

}  // namespace platform::gpu
