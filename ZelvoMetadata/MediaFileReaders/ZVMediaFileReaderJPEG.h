#pragma once
// Opens a JPEG far enough to answer questions about it: the segments in front of the image data
// are read, the XMP packet kept. Results are AtomStatus codes (0 success). One thread at a time.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class ZVMediaFileReaderJPEG {
 public:
  // The identifier that opens an XMP packet in an APP1 segment (its NUL follows).
  static constexpr std::string_view kXMPIdentifier = "http://ns.adobe.com/xap/1.0/";
  // Whether an APP1 payload (the bytes after its length) is an XMP packet that declares the
  // equirectangular projection.
  static bool XMPDeclaresEquirectangular(std::span<const uint8_t> app1Payload);

  // 9 when the file can't be read, 6 when it is not a JPEG or its segments are cut short.
  uint32_t open(const std::string& path);
  // True when an XMP packet of the file declares the equirectangular projection.
  bool isSpherical() const { return spherical_; }

 private:
  bool spherical_ = false;
};
