#pragma once
// Writes spherical metadata into finished files, reporting to standard error: the MP4 insertion
// (through QuickTimeMetadataInjector) and the JPEG one, an APP1 segment with an XMP packet that
// declares the equirectangular projection. The JPEG is rewritten into a private temporary file in
// its own folder that replaces it by a rename, so a failure leaves the source as it was. One
// object per call, on the caller's thread.

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "zelvo-lib-quicktime64/QuickTimeOutputFile.h"

class ZVMediaMetadataInjector {
 public:
  // The APP1 segment written into JPEGs: marker, length 423, the XMP identifier and its NUL, the
  // XMP packet, a NUL.
  static std::span<const uint8_t> InjectedJPEGSegment();
  static constexpr size_t kInjectedJPEGSegmentSize = 425;

  ZVMediaMetadataInjector() = default;
  ~ZVMediaMetadataInjector() { closeFiles(); }
  ZVMediaMetadataInjector(const ZVMediaMetadataInjector&) = delete;
  ZVMediaMetadataInjector& operator=(const ZVMediaMetadataInjector&) = delete;

  // 0, or 11 after a message naming the step that failed; `newMoovLength` gets the grown movie
  // atom's length.
  int injectSpatialMetadataToMp4(const std::string& moviePath, const std::string& payloadPath, long* newMoovLength);
  // 0 (also when the file already carries the projection), or 7 after a message.
  int injectSpatialMetadataToJpeg(const std::string& jpegPath);

  // Closes the source; closes and deletes a temporary file that is still there.
  void closeFiles();
  bool readFromFile(void* buffer, size_t elementSize, size_t count);
  bool writeToFile(const void* buffer, size_t elementSize, size_t count);
  // The whole injected segment.
  const uint8_t* getInjectedJPEGMetadata(long* size) const;

 private:
  int failJpeg();

  const char* sourcePath_ = nullptr;
  FILE* sourceFile_ = nullptr;
  QuickTimeOutputFile output_;
};
