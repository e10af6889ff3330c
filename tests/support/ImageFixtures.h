#pragma once
// Small JPEG stills made in the test by libjpeg, and EXIF blocks built byte by byte, so that each
// test states exactly what its file holds.

#include <cstdint>
#include <optional>
#include <vector>

namespace testsupport {

// A baseline JPEG of `width` × `height` with 3 components (1 when `grey`), quality 95. Pixel
// (x, y) has red x·8, green y·8 and blue 255 − x·8 (mod 256), so a test can tell where a decoded
// pixel came from.
std::vector<uint8_t> MakeJPEG(uint32_t width, uint32_t height, bool grey = false);

// An APP1 EXIF block ("Exif\0\0" and a TIFF of the byte order given) whose EXIF IFD holds the
// exposure time as a rational and the ISO as a short, each only when given.
std::vector<uint8_t> MakeExifBlock(std::optional<std::pair<uint32_t, uint32_t>> exposure,
                                   std::optional<uint16_t> iso, bool bigEndian = false);

// `jpeg` with an APP1 segment holding `exif` right after its start marker.
std::vector<uint8_t> InsertExif(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& exif);

}  // namespace testsupport
