// Stills from outside: the JPEG decoder, its header-only size read and the EXIF exposure reader.
// Promises: no crash, no out-of-bounds read; a decoded image has the size the header read gives,
// and rows as long as its width needs.

#include <cstddef>
#include <cstdint>

#include "fuzz/support/FuzzCheck.h"
#include "platform/image/ExifMetadata.h"
#include "platform/image/JPEGDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const platform::ByteView bytes(data, size);
  const auto header = platform::image::JPEGDecoder::readSize(bytes);
  platform::ErrorPtr error;
  const auto image = platform::image::JPEGDecoder::decode(bytes, &error);
  FUZZ_CHECK(!image == (error != nullptr));
  if (image) {
    FUZZ_CHECK(header.has_value());
    FUZZ_CHECK(header->width == image->width() && header->height == image->height());
    FUZZ_CHECK(image->bytesPerRow() >= size_t{image->width()} * 4);
    FUZZ_CHECK(image->pixels().size() == image->bytesPerRow() * image->height());
  }
  if (const auto exif = platform::image::ExifMetadata::read(bytes); exif && exif->exposureTime) {
    FUZZ_CHECK(*exif->exposureTime > 0);
  }
  return 0;
}
