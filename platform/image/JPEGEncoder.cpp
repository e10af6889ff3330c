/*
 * Turns a bitmap into a JPEG file in two stages: compression into memory, then one atomic write.
 * writeToFile checks the limits, owns the row buffer and clamps the quality; encode drives libjpeg
 * through its fixed order of calls. A fatal libjpeg error jumps back into encode and comes out as
 * false, which writeToFile turns into an error, so the path is touched only after a complete
 * encode.
 */
#include "platform/image/JPEGEncoder.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/foundation/FileManager.h"

namespace platform::image {

namespace {

// libjpeg's fatal errors jump back here instead of ending the process; only plain C objects live
// between the setjmp and the jump.
struct ErrorManager {
  // Must stay the first member: errorExit casts libjpeg's pointer to base back to the whole
  // ErrorManager.
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

[[noreturn]] void errorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }
void quietMessage(j_common_ptr) {}

ErrorPtr encoderError(int64_t code, std::string description) {
  Dictionary info;
  info[kLocalizedDescriptionKey] = Value(std::move(description));
  return Error::make(std::string(kJPEGEncoderErrorDomain), code, Value(std::move(info)));
}

// Encodes into memory that libjpeg allocates; false on any libjpeg error.
// `scratch` holds one RGB row for RGBA input, which libjpeg cannot take as it is.
bool encode(const BitmapImage& image, int quality, std::span<const uint8_t> app1, std::vector<uint8_t>& scratch,
            unsigned char** out, unsigned long* size) {
  jpeg_compress_struct cinfo;
  ErrorManager errors;
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = errorExit;
  errors.base.output_message = quietMessage;
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, out, size);
  cinfo.image_width = image.width();
  cinfo.image_height = image.height();
  const bool grey = image.samplesPerPixel() == 1;
  cinfo.input_components = grey ? 1 : 3;
  cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on in_color_space, so that is set before; the quality comes after, since
  // the defaults reset the quantization tables.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // A marker may only be written between the start of compression and the first scanline.
  if (!app1.empty()) jpeg_write_marker(&cinfo, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
  while (cinfo.next_scanline < cinfo.image_height) {
    const uint8_t* source = image.row(cinfo.next_scanline).data();
    JSAMPROW row = const_cast<JSAMPROW>(source);
    if (image.samplesPerPixel() == 4) {
      // Packs four samples into three, dropping alpha: pixel 2 moves from source bytes 8 to 10
      // into scratch bytes 6 to 8.
      for (uint32_t x = 0; x < image.width(); ++x)
        for (int c = 0; c < 3; ++c) scratch[size_t{x} * 3 + c] = source[size_t{x} * 4 + c];
      row = scratch.data();
    }
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

ErrorPtr JPEGEncoder::writeToFile(const BitmapImage& image, const std::filesystem::path& path, int quality,
                                  std::span<const uint8_t> app1) {
  // A segment's 16-bit length counts its own two bytes, which leaves 65535 - 2 = 65533 for the
  // payload.
  if (app1.size() > 65533) return encoderError(kJPEGEncoderErrorCannotWrite, "The APP1 segment is too long.");
  if (image.width() == 0 || image.height() == 0 || image.width() > JPEG_MAX_DIMENSION ||
      image.height() > JPEG_MAX_DIMENSION)
    return encoderError(kJPEGEncoderErrorCannotWrite, "The image has no size JPEG can hold.");
  // Owned here because encode must hold no object with a destructor while libjpeg can jump.
  std::vector<uint8_t> scratch(size_t{image.width()} * 3);
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  const bool encoded = encode(image, quality < 1 ? 1 : quality > 100 ? 100 : quality, app1, scratch, &bytes, &size);
  std::vector<uint8_t> file;
  if (encoded) file.assign(bytes, bytes + size);
  std::free(bytes);
  if (!encoded) return encoderError(kJPEGEncoderErrorCannotWrite, "The image could not be encoded.");
  if (ErrorPtr error = FileManager::writeFileAtomically(path, file))
    return encoderError(kJPEGEncoderErrorCannotCreate, "The file could not be written: " + error->localizedDescription());
  return nullptr;
}

}  // namespace platform::image
