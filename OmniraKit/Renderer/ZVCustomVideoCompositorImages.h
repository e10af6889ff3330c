#pragma once
// The two plane textures of one bi-planar Y/CbCr source frame: Y as R8Unorm, CbCr as RG8Unorm.
// A plain pair; one thread at a time.

#include "platform/gpu/Texture.h"

class ZVCustomVideoCompositorImages {
 public:
  const platform::gpu::TexturePtr& textureY() const { return textureY_; }
  void setTextureY(platform::gpu::TexturePtr texture) { textureY_ = std::move(texture); }
  const platform::gpu::TexturePtr& textureCbCr() const { return textureCbCr_; }
  void setTextureCbCr(platform::gpu::TexturePtr texture) { textureCbCr_ = std::move(texture); }

 private:
  platform::gpu::TexturePtr textureY_;
  platform::gpu::TexturePtr textureCbCr_;
};
