#include "platform/media/PixelBuffer.h"

#include <cstdlib>
#include <new>

namespace platform::media {

PixelBufferPtr PixelBuffer::create(const PixelBufferAttributes& attributes, int32_t* status) {
  auto fail = [&](int32_t code) -> PixelBufferPtr {
    if (status) *status = code;
    return nullptr;
  };
  if (attributes.pixelFormatType != kPixelFormatType422YpCbCr8) return fail(kPixelBufferInvalidPixelFormatErr);
  // The bound keeps width × height × 2 well inside size_t and any image the stream can carry.
  constexpr int32_t kMaxSide = 16384;
  if (attributes.width <= 0 || attributes.height <= 0 || attributes.width > kMaxSide || attributes.height > kMaxSide ||
      attributes.width % 2 != 0) {
    return fail(kPixelBufferInvalidSizeErr);
  }
  const size_t row = (static_cast<size_t>(attributes.width) * 2 + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
  void* data = std::aligned_alloc(kRowAlignment, row * static_cast<size_t>(attributes.height));
  if (data == nullptr) return fail(kPixelBufferAllocationFailedErr);
  if (status) *status = 0;
  return PixelBufferPtr(new PixelBuffer(attributes, row, static_cast<uint8_t*>(data)));
}

PixelBuffer::~PixelBuffer() { std::free(data_); }

}  // namespace platform::media
