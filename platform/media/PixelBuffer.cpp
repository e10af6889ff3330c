/*
 * Checks the requested format and size, lays the planes out one after another in a single block,
 * and wraps that block in a shared buffer whose destructor frees it. A refused request returns
 * null and puts its code in status when the caller passed one. The pixels of a new buffer are
 * uninitialised.
 */
#include "platform/media/PixelBuffer.h"

#include <cstdlib>
#include <new>

namespace platform::media {

PixelBufferPtr PixelBuffer::create(const PixelBufferAttributes& attributes, int32_t* status) {
  auto fail = [&](int32_t code) -> PixelBufferPtr {
    if (status) *status = code;
    return nullptr;
  };
  const FourCharCode format = attributes.pixelFormatType;
  const bool biPlanar =
      format == kPixelFormatType420YpCbCr8BiPlanarVideoRange || format == kPixelFormatType420YpCbCr8BiPlanarFullRange;
  if (format != kPixelFormatType422YpCbCr8 && format != kPixelFormatType32BGRA && !biPlanar) {
    return fail(kPixelBufferInvalidPixelFormatErr);
  }
  // The bound keeps width × height × 4 well inside size_t and any image the system handles.
  constexpr int32_t kMaxSide = 16384;
  if (attributes.width <= 0 || attributes.height <= 0 || attributes.width > kMaxSide || attributes.height > kMaxSide ||
      (format == kPixelFormatType422YpCbCr8 && attributes.width % 2 != 0)) {
    return fail(kPixelBufferInvalidSizeErr);
  }
  std::array<Plane, kMaxPlanes> planes{};
  size_t planeCount = 1;
  planes[0] = {attributes.width, attributes.height, format == kPixelFormatType32BGRA ? 4u : biPlanar ? 1u : 2u, 0, 0};
  if (biPlanar) {
    // Rounding up keeps a colour sample for an odd last column or row: a 5 × 3 image has a 3 × 2
    // plane of Cb Cr pairs.
    planes[1] = {(attributes.width + 1) / 2, (attributes.height + 1) / 2, 2, 0, 0};
    planeCount = 2;
  }
  size_t size = 0;
  for (size_t p = 0; p < planeCount; ++p) {
    Plane& plane = planes[p];
    // Rounds each row up to a multiple of 64: 100 BGRA pixels fill 400 bytes and get a stride of
    // 448. The total size is then a multiple of 64 too, as aligned_alloc expects, and the second
    // plane starts aligned.
    plane.bytesPerRow = (static_cast<size_t>(plane.width) * plane.bytesPerPixel + kRowAlignment - 1) / kRowAlignment *
                        kRowAlignment;
    plane.offset = size;
    size += plane.bytesPerRow * static_cast<size_t>(plane.height);
  }
  void* data = std::aligned_alloc(kRowAlignment, size);
  if (data == nullptr) return fail(kPixelBufferAllocationFailedErr);
  if (status) *status = 0;
  return PixelBufferPtr(new PixelBuffer(attributes, planes, planeCount, size, static_cast<uint8_t*>(data)));
}

PixelBuffer::~PixelBuffer() { std::free(data_); }

}  // namespace platform::media
