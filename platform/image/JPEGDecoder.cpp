#include "platform/image/JPEGDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

extern "C" {
#include <jpeglib.h>
}

namespace platform::image {

namespace {

// libjpeg reports a fatal error through error_exit, which must not return: it jumps back to the
// call that started the work. Only plain C objects live between the setjmp and the jump.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void errorExit(j_common_ptr info) {
  auto* manager = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, manager->message);
  std::longjmp(manager->jump, 1);
}

// Warnings (a truncated file among them) are not printed; the decoder carries on.
void quiet(j_common_ptr, int) {}

ErrorPtr makeError(int64_t code, const std::string& message) {
  Dictionary info;
  info.set(Value(kLocalizedDescriptionKey), Value(message));
  return Error::make(std::string(kJPEGDecoderErrorDomain), code, Value(std::move(info)));
}

bool startsLikeJPEG(ByteView bytes) { return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF; }

// Reads the header into `info`; false (with the message) when it is broken.
bool readHeader(jpeg_decompress_struct* info, ErrorManager* errors, ByteView bytes) {
  info->err = jpeg_std_error(&errors->base);
  errors->base.error_exit = errorExit;
  errors->base.emit_message = quiet;
  errors->message[0] = 0;
  jpeg_create_decompress(info);
  if (setjmp(errors->jump)) return false;
  jpeg_mem_src(info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(info, TRUE);
  return true;
}

// Decodes every scanline into `image` (sized for the output already); false on a fatal error.
bool readScanlines(jpeg_decompress_struct* info, ErrorManager* errors, BitmapImage* image) {
  if (setjmp(errors->jump)) return false;
  jpeg_start_decompress(info);
  while (info->output_scanline < info->output_height) {
    JSAMPROW row = image->row(info->output_scanline).data();
    if (jpeg_read_scanlines(info, &row, 1) != 1) break;  // the data ended early
  }
  jpeg_abort_decompress(info);
  return true;
}

}  // namespace

std::optional<PixelSize> JPEGDecoder::readSize(ByteView jpeg) {
  if (!startsLikeJPEG(jpeg)) return std::nullopt;
  jpeg_decompress_struct info;
  ErrorManager errors;
  const bool read = readHeader(&info, &errors, jpeg);
  const PixelSize size{info.image_width, info.image_height};
  jpeg_destroy_decompress(&info);
  if (!read || size.width == 0 || size.height == 0) return std::nullopt;
  return size;
}

std::shared_ptr<BitmapImage> JPEGDecoder::decode(ByteView jpeg, ErrorPtr* error) {
  const auto fail = [error](int64_t code, const std::string& message) -> std::shared_ptr<BitmapImage> {
    if (error) *error = makeError(code, message);
    return nullptr;
  };
  if (!startsLikeJPEG(jpeg)) return fail(kJPEGDecoderErrorNotAJPEG, "the data is not a JPEG image");
  jpeg_decompress_struct info;
  ErrorManager errors;
  if (!readHeader(&info, &errors, jpeg)) {
    const std::string message = errors.message;
    jpeg_destroy_decompress(&info);
    return fail(kJPEGDecoderErrorCorrupt, "the JPEG header is broken: " + message);
  }
  if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
    jpeg_destroy_decompress(&info);
    return fail(kJPEGDecoderErrorUnsupported, "CMYK JPEG images are not supported");
  }
  info.out_color_space = JCS_EXT_RGBA;
  auto image = BitmapImage::make(info.image_width, info.image_height, 4);
  if (!image) {
    jpeg_destroy_decompress(&info);
    return fail(kJPEGDecoderErrorTooLarge, "the JPEG image is empty or too large");
  }
  // Rows the data never reaches stay mid grey, opaque.
  for (uint32_t y = 0; y < image->height(); ++y) {
    auto row = image->row(y);
    for (size_t i = 0; i < row.size(); i += 4) {
      row[i] = row[i + 1] = row[i + 2] = 128;
      row[i + 3] = 255;
    }
  }
  const bool decoded = readScanlines(&info, &errors, image.get());
  const std::string message = errors.message;
  jpeg_destroy_decompress(&info);
  if (!decoded) return fail(kJPEGDecoderErrorCorrupt, "the JPEG data is broken: " + message);
  return image;
}

}  // namespace platform::image
