/*
 * Wraps the planes of a pixel buffer in textures obtained from the texture manager, and builds the
 * error objects that report a failure. The plane count picks the path: below two, one RGB texture
 * is requested; otherwise a Y and a CbCr texture. Missing arguments are rejected before the buffer
 * is touched.
 */
#include "OmniraKit/Renderer/ZVRendererUtilities.h"

#include "OmniraKit/Renderer/ZVTextureManager.h"

platform::ErrorPtr ZVRendererUtilities::errorWithDescription(std::string_view domain, int64_t code,
                                                             std::string_view description) {
  platform::Dictionary info;
  info[platform::kLocalizedDescriptionKey] = platform::Value(std::string(description));
  return platform::Error::make(std::string(domain), code, platform::Value(std::move(info)));
}

platform::ErrorPtr ZVRendererUtilities::createTexturesFromPixelBuffer(
    const platform::media::PixelBufferPtr& pixelBuffer, const std::shared_ptr<ZVTextureManager>& textureManager,
    ZVTexturePtr* firstPlaneTexture, ZVTexturePtr* secondPlaneTexture) {
  if (!pixelBuffer) return errorWithDescription(kZVRendererUtilitiesErrorDomain, 11, "No pixelBuffer");
  if (!textureManager) return errorWithDescription(kZVRendererUtilitiesErrorDomain, 14, "No texture manager");
  platform::media::PixelBufferPtr buffer = pixelBuffer;
  // From here on a failure is stored in the error variable instead of returned, so that each path
  // reaches the unlock at the end.
  buffer->lockBaseAddress();
  const auto width = static_cast<uint64_t>(buffer->widthOfPlane(0));
  const auto height = static_cast<uint64_t>(buffer->heightOfPlane(0));
  platform::ErrorPtr error;
  if (buffer->planeCount() < 2) {
    ZVTexturePtr rgb = textureManager->getTextureWithUsage(ZVTextureUsageRGBImage, buffer, width, height);
    if (!rgb)
      error = errorWithDescription(kZVSphericalRenderBufferErrorDomain, 13, "textureRGB failed to create");
    else if (firstPlaneTexture)
      *firstPlaneTexture = rgb;
  } else {
    ZVTexturePtr y = textureManager->getTextureWithUsage(ZVTextureUsageYImage, buffer, width, height);
    // Chroma takes its size from plane 1: in a 1920 × 1080 4:2:0 buffer that plane is 960 × 540.
    ZVTexturePtr cbcr = textureManager->getTextureWithUsage(ZVTextureUsageCbCrImage, buffer,
                                                            static_cast<uint64_t>(buffer->widthOfPlane(1)),
                                                            static_cast<uint64_t>(buffer->heightOfPlane(1)));
    // Both or neither: if one view fails, the other is dropped and the out-arguments keep their
    // old values.
    if (!y || !cbcr) {
      error = errorWithDescription(kZVSphericalRenderBufferErrorDomain, 12, "textureY and textureCbCr failed to create");
    } else {
      // A caller may pass null for a plane it does not want.
      if (firstPlaneTexture) *firstPlaneTexture = y;
      if (secondPlaneTexture) *secondPlaneTexture = cbcr;
    }
  }
  buffer->unlockBaseAddress();
  return error;
}
