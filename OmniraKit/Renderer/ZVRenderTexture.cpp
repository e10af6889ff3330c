/*
 * Ties a texture's return to the lifetime of a shared handle, so the last owner letting go
 * triggers freeTexture.
 */
#include "OmniraKit/Renderer/ZVRenderTexture.h"

#include "OmniraKit/Renderer/ZVTextureManager.h"

std::shared_ptr<ZVRenderTexture> ZVRenderTexture::initWithTexture(ZVTexturePtr texture,
                                                                  std::shared_ptr<ZVTextureManager> textureManager) {
  if (!texture || !textureManager) return nullptr;
  // The constructor is private, which rules out std::make_shared here.
  return std::shared_ptr<ZVRenderTexture>(new ZVRenderTexture(std::move(texture), std::move(textureManager)));
}

ZVRenderTexture::~ZVRenderTexture() {
  if (zvTexture_ && textureMangager_) textureMangager_->freeTexture(zvTexture_);
}
