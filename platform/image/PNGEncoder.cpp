/*
 * Encodes a bitmap as PNG into a byte vector, then writes that vector to disk in one atomic step.
 * libpng calls back into the small functions here: appendBytes collects the output, and errorJump
 * returns control to the setjmp in encode. Since the file is written only after encode succeeds,
 * bytes gathered before a failure are dropped with the vector.
 */
#include "platform/image/PNGEncoder.h"

#include <png.h>

#include <csetjmp>
#include <vector>

#include "platform/foundation/FileManager.h"

namespace platform::image {

namespace {

ErrorPtr encoderError(int64_t code, std::string description) {
  Dictionary info;
  info[kLocalizedDescriptionKey] = Value(std::move(description));
  return Error::make(std::string(kPNGEncoderErrorDomain), code, Value(std::move(info)));
}

// The io pointer is the vector handed to png_set_write_fn; libpng delivers the file in pieces, so
// each one goes at the end.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void flushNothing(png_structp) {}
void quietWarning(png_structp, png_const_charp) {}
// libpng requires that an error handler does not return, hence the jump; the message is dropped.
[[noreturn]] void errorJump(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Only plain C objects between the setjmp and libpng's jump back.
bool encode(const BitmapImage& image, std::vector<uint8_t>& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, errorJump, quietWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // The setjmp runs only when info exists, and must come before the calls below, which may fail
  // into it.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, &out, appendBytes, flushNothing);
  // Any count other than 1 or 3 is taken as four samples.
  const int type = image.samplesPerPixel() == 1   ? PNG_COLOR_TYPE_GRAY
                   : image.samplesPerPixel() == 3 ? PNG_COLOR_TYPE_RGB
                                                  : PNG_COLOR_TYPE_RGBA;
  png_set_IHDR(png, info, image.width(), image.height(), 8, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t y = 0; y < image.height(); ++y) png_write_row(png, const_cast<png_bytep>(image.row(y).data()));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

ErrorPtr PNGEncoder::writeToFile(const BitmapImage& image, const std::filesystem::path& path) {
  if (image.width() == 0 || image.height() == 0 || image.width() > PNG_USER_WIDTH_MAX ||
      image.height() > PNG_USER_HEIGHT_MAX)
    return encoderError(kPNGEncoderErrorCannotWrite, "The image has no size PNG can hold.");
  std::vector<uint8_t> file;
  if (!encode(image, file)) return encoderError(kPNGEncoderErrorCannotWrite, "The image could not be encoded.");
  if (ErrorPtr error = FileManager::writeFileAtomically(path, file))
    return encoderError(kPNGEncoderErrorCannotCreate, "The file could not be written: " + error->localizedDescription());
  return nullptr;
}

}  // namespace platform::image
