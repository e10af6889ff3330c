#pragma once
// Marks exported 360° media as spherical for players: a spherical-video payload in the movie's
// first track, or the equirectangular XMP projection in a JPEG. Failures come back as errors of
// the domain "zvSphericalStitcherExporter". Class methods, on the caller's thread.

#include <string>
#include <string_view>

#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "platform/foundation/Error.h"

class ZVSphericalMetadataInjector {
 public:
  // `payloadPath` is the spherical-video 'uuid' box (the "uuid" "data" resource).
  static platform::ErrorPtr injectSphericalMetadata(const std::string& payloadPath, const std::string& moviePath);
  static platform::ErrorPtr injectSphericalMetadataToPhoto(const std::string& jpegPath);
};
