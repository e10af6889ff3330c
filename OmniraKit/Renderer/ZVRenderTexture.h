#pragma once
// A handle on a texture lent by a texture manager: when the handle goes, the texture goes back to
// the manager. May be released on any thread (the manager serialises its frees).

#include <memory>

#include "OmniraKit/Renderer/ZVTexture.h"

class ZVTextureManager;

class ZVRenderTexture {
 public:
  // None when either is missing.
  static std::shared_ptr<ZVRenderTexture> initWithTexture(ZVTexturePtr texture,
                                                          std::shared_ptr<ZVTextureManager> textureManager);
  ~ZVRenderTexture();
  ZVRenderTexture(const ZVRenderTexture&) = delete;
  ZVRenderTexture& operator=(const ZVRenderTexture&) = delete;

  const ZVTexturePtr& zvTexture() const { return zvTexture_; }
  const std::shared_ptr<ZVTextureManager>& textureMangager() const { return textureMangager_; }

 private:
  ZVRenderTexture(ZVTexturePtr texture, std::shared_ptr<ZVTextureManager> manager)
      : zvTexture_(std::move(texture)), textureMangager_(std::move(manager)) {}

  ZVTexturePtr zvTexture_;
  std::shared_ptr<ZVTextureManager> textureMangager_;
};
