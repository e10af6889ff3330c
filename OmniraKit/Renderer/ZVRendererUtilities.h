#pragma once
// The plane textures of a frame's pixel buffer for input preparation: one RGB view of a
// single-plane buffer, or the Y and CbCr views of a bi-planar one, each at its plane's size.

#include <string_view>

#include "OmniraKit/Renderer/ZVTexture.h"
#include "platform/foundation/Error.h"
#include "platform/media/PixelBuffer.h"

class ZVTextureManager;

inline constexpr std::string_view kZVRendererUtilitiesErrorDomain = "ZVRendererUtilities";
inline constexpr std::string_view kZVSphericalRenderBufferErrorDomain = "ZVSphericalRenderBuffer";

class ZVRendererUtilities {
 public:
  // An error of the domain and code with the text as its localized description.
  static platform::ErrorPtr errorWithDescription(std::string_view domain, int64_t code, std::string_view description);

  // Null on success, with the views in the out-arguments (a single-plane buffer leaves the second
  // untouched); else "ZVRendererUtilities" 11 (no pixel buffer), 14 (no texture manager), or
  // "ZVSphericalRenderBuffer" 13 (the RGB view failed), 12 (the Y or CbCr view failed).
  static platform::ErrorPtr createTexturesFromPixelBuffer(const platform::media::PixelBufferPtr& pixelBuffer,
                                                          const std::shared_ptr<ZVTextureManager>& textureManager,
                                                          ZVTexturePtr* firstPlaneTexture,
                                                          ZVTexturePtr* secondPlaneTexture);
};
