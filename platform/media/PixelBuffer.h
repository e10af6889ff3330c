#pragma once
// An image in memory, in the manner of CVPixelBuffer: one plane of a packed pixel format with its
// row stride, made alone or by a PixelBufferPool. The '2vuy' layout (8-bit 4:2:2 Y'CbCr, bytes
// Cb Y0 Cr Y1, two pixels in four bytes) is the one format the stream decoder produces.
// Whoever holds a buffer may write it until it hands it on; after that it is read-only.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/media/FourCharCode.h"

namespace platform::media {

// What a pixel buffer is asked to be. The two compatibility flags are kept as asked: this host
// shares images by memory, so every buffer already meets them.
struct PixelBufferAttributes {
  FourCharCode pixelFormatType = kPixelFormatType422YpCbCr8;
  int32_t width = 0;
  int32_t height = 0;
  bool ioSurfaceCoreAnimationCompatibility = false;
  bool metalCompatibility = false;

  friend bool operator==(const PixelBufferAttributes&, const PixelBufferAttributes&) = default;
};

class PixelBuffer;
using PixelBufferPtr = std::shared_ptr<PixelBuffer>;

class PixelBuffer {
 public:
  // Rows start on 64-byte boundaries.
  static constexpr size_t kRowAlignment = 64;

  // None, with kPixelBufferInvalidPixelFormatErr or kPixelBufferInvalidSizeErr, for a format
  // other than '2vuy', a size of 0 or less, or an odd width ('2vuy' pairs pixels).
  static PixelBufferPtr create(const PixelBufferAttributes& attributes, int32_t* status = nullptr);
  ~PixelBuffer();
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;

  const PixelBufferAttributes& attributes() const { return attributes_; }
  FourCharCode pixelFormatType() const { return attributes_.pixelFormatType; }
  int32_t width() const { return attributes_.width; }
  int32_t height() const { return attributes_.height; }
  size_t bytesPerRow() const { return bytesPerRow_; }
  size_t dataSize() const { return bytesPerRow_ * static_cast<size_t>(attributes_.height); }
  uint8_t* baseAddress() { return data_; }
  const uint8_t* baseAddress() const { return data_; }

 private:
  PixelBuffer(const PixelBufferAttributes& attributes, size_t bytesPerRow, uint8_t* data)
      : attributes_(attributes), bytesPerRow_(bytesPerRow), data_(data) {}

  PixelBufferAttributes attributes_;
  size_t bytesPerRow_;
  uint8_t* data_;
};

inline constexpr int32_t kPixelBufferInvalidPixelFormatErr = -6680;
inline constexpr int32_t kPixelBufferInvalidSizeErr = -6681;
inline constexpr int32_t kPixelBufferAllocationFailedErr = -6662;

}  // namespace platform::media
