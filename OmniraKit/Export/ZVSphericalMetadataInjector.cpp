/*
 * Runs each metadata edit on a local injector object and turns a non-zero status into an Error
 * whose code tells the failed step: 100 to 102 for a movie, 103 for a photo. A null result means
 * success.
 */
#include "OmniraKit/Export/ZVSphericalMetadataInjector.h"

#include "zelvo-lib-quicktime64/QuickTimeMetadataInjector.h"
#include "zelvo-lib-quicktime64/ZVMediaMetadataInjector.h"

namespace {

platform::ErrorPtr MakeError(int64_t code, std::string_view description) {
  platform::Dictionary info;
  info[platform::kLocalizedDescriptionKey] = platform::Value(std::string(description));
  return platform::Error::make(std::string(kZVSphericalStitcherExporterErrorDomain), code, platform::Value(std::move(info)));
}

}  // namespace

platform::ErrorPtr ZVSphericalMetadataInjector::injectSphericalMetadata(const std::string& payloadPath,
                                                                        const std::string& moviePath) {
  QuickTimeMetadataInjector injector;
  // The steps build on each other: load the atom, put the payload into it, write it back. A
  // failure in the first two returns before the write.
  if (injector.loadMoovAtomFromMedia(moviePath)) return MakeError(100, "Failed to load metadata from video");
  if (injector.injectUUIDToMoovAtom(payloadPath)) return MakeError(101, "Failed to load metadata");
  if (injector.writeModifiedMoovToMedia(moviePath)) return MakeError(102, "Failed to write Metadata");
  return nullptr;
}

platform::ErrorPtr ZVSphericalMetadataInjector::injectSphericalMetadataToPhoto(const std::string& jpegPath) {
  ZVMediaMetadataInjector injector;
  int status = injector.injectSpatialMetadataToJpeg(jpegPath);
  // The status is held back so that closeFiles runs after a failure too.
  injector.closeFiles();
  if (status) return MakeError(103, "Failed to write jpg Metadata");
  return nullptr;
}
