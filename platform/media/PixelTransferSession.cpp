#include "platform/media/PixelTransferSession.h"

#include <algorithm>
#include <cstring>

namespace platform::media {

namespace {

inline uint8_t clampByte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

// BT.601 video range, 8-bit fixed point: R = 1.164 (Y - 16) + 1.596 (Cr - 128), and so on.
void PixelTransferSession::convert2vuyRowsToBGRA(const uint8_t* source, size_t sourceBytesPerRow,
                                                 uint8_t* destination, size_t destinationBytesPerRow, int32_t width,
                                                 int32_t firstRow, int32_t endRow) {
  for (int32_t y = firstRow; y < endRow; ++y) {
    const uint8_t* in = source + size_t(y) * sourceBytesPerRow;
    uint8_t* out = destination + size_t(y) * destinationBytesPerRow;
    for (int32_t x = 0; x < width; x += 2, in += 4, out += 8) {
      const int cb = in[0] - 128, cr = in[2] - 128;
      const int r = 409 * cr + 128, g = -100 * cb - 208 * cr + 128, b = 516 * cb + 128;
      const int y0 = 298 * (in[1] - 16), y1 = 298 * (in[3] - 16);
      out[0] = clampByte((y0 + b) >> 8);
      out[1] = clampByte((y0 + g) >> 8);
      out[2] = clampByte((y0 + r) >> 8);
      out[3] = 255;
      out[4] = clampByte((y1 + b) >> 8);
      out[5] = clampByte((y1 + g) >> 8);
      out[6] = clampByte((y1 + r) >> 8);
      out[7] = 255;
    }
  }
}

int32_t PixelTransferSession::transferImage(const PixelBuffer* source, PixelBuffer* destination) const {
  if (!source || !destination || source->width() != destination->width() ||
      source->height() != destination->height())
    return kPixelTransferParameterErr;
  if (destination->pixelFormatType() != kPixelFormatType32BGRA) return kPixelTransferUnsupportedErr;
  const int32_t width = source->width(), height = source->height();
  if (source->pixelFormatType() == kPixelFormatType422YpCbCr8) {
    convert2vuyRowsToBGRA(source->baseAddress(), source->bytesPerRow(), destination->baseAddress(),
                          destination->bytesPerRow(), width, 0, height);
    return kPixelTransferNoErr;
  }
  if (source->pixelFormatType() == kPixelFormatType32BGRA) {
    for (int32_t y = 0; y < height; ++y)
      std::memcpy(destination->baseAddress() + size_t(y) * destination->bytesPerRow(),
                  source->baseAddress() + size_t(y) * source->bytesPerRow(), 4 * size_t(width));
    return kPixelTransferNoErr;
  }
  return kPixelTransferUnsupportedErr;
}

}  // namespace platform::media
