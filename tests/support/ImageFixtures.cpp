/*
 * Builds JPEG and EXIF test data in memory. MakeJPEG has libjpeg compress a computed pattern,
 * MakeExifBlock writes a small TIFF through TiffWriter, and InsertExif joins two such results into
 * one file image. They share no state. The offsets inside the EXIF block are worked out from the
 * sizes of what precedes them, so a change of layout must change them too.
 */
#include "support/ImageFixtures.h"

#include <cstdio>
#include <cstdlib>

extern "C" {
#include <jpeglib.h>
}

namespace testsupport {

std::vector<uint8_t> MakeJPEG(uint32_t width, uint32_t height, bool grey) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Given a null buffer and size 0, libjpeg allocates the output itself; pointer and size are
  // final only after jpeg_finish_compress, and the caller must free the memory.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = grey ? 1 : 3;
  info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults are derived from in_color_space, so it must be set before this call.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(width * static_cast<size_t>(info.input_components));
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      if (grey) {
        row[x] = static_cast<uint8_t>(x * 8);
      } else {
        row[x * 3] = static_cast<uint8_t>(x * 8);
        row[x * 3 + 1] = static_cast<uint8_t>(y * 8);
        row[x * 3 + 2] = static_cast<uint8_t>(255 - x * 8);
      }
    }
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&info, &pointer, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> result(buffer, buffer + size);
  std::free(buffer);
  return result;
}

namespace {

struct TiffWriter {
  bool big;
  std::vector<uint8_t> bytes;
  void u16(uint32_t v) {
    if (big) bytes.insert(bytes.end(), {uint8_t(v >> 8), uint8_t(v)});
    else bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8)});
  }
  void u32(uint32_t v) {
    if (big) bytes.insert(bytes.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    else bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
  }
  void entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t valueOrOffset, bool shortValue = false) {
    u16(tag);
    u16(type);
    u32(count);
    // A short sits at the start of the four-byte value field: 400 in big-endian order is 01 90 00
    // 00, where u32 would write 00 00 01 90.
    if (shortValue) {
      u16(valueOrOffset);
      u16(0);
    } else {
      u32(valueOrOffset);
    }
  }
};

}  // namespace

std::vector<uint8_t> MakeExifBlock(std::optional<std::pair<uint32_t, uint32_t>> exposure, std::optional<uint16_t> iso,
                                   bool bigEndian) {
  TiffWriter tiff{bigEndian, {}};
  tiff.bytes = bigEndian ? std::vector<uint8_t>{'M', 'M'} : std::vector<uint8_t>{'I', 'I'};
  tiff.u16(42);
  tiff.u32(8);
  // IFD 0: the pointer to the EXIF IFD only.
  tiff.u16(1);
  // 26 = 8 bytes of header + 2 of entry count + 12 of entry + 4 of next-IFD offset.
  tiff.entry(0x8769, 4, 1, 26);
  tiff.u32(0);
  // The EXIF IFD at 26.
  const uint16_t count = (exposure ? 1 : 0) + (iso ? 1 : 0);
  // The rational follows the IFD: with both values given, 26 + 2 + 24 + 4 = 56.
  const uint32_t rationalOffset = 26 + 2 + count * 12 + 4;
  tiff.u16(count);
  if (exposure) tiff.entry(0x829A, 5, 1, rationalOffset);
  if (iso) tiff.entry(0x8827, 3, 1, *iso, true);
  tiff.u32(0);
  if (exposure) {
    tiff.u32(exposure->first);
    tiff.u32(exposure->second);
  }
  // Offsets count from the TIFF's first byte, so this prefix is added after they are fixed.
  std::vector<uint8_t> block = {'E', 'x', 'i', 'f', 0, 0};
  block.insert(block.end(), tiff.bytes.begin(), tiff.bytes.end());
  return block;
}

std::vector<uint8_t> InsertExif(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& exif) {
  std::vector<uint8_t> result(jpeg.begin(), jpeg.begin() + 2);
  // The segment length counts its own two bytes but not the marker: a 70-byte block gives 72,
  // written 00 48.
  const size_t length = exif.size() + 2;
  result.insert(result.end(), {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length)});
  result.insert(result.end(), exif.begin(), exif.end());
  result.insert(result.end(), jpeg.begin() + 2, jpeg.end());
  return result;
}

}  // namespace testsupport
