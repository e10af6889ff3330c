#pragma once
// An image in memory, in the manner of CVPixelBuffer: one or two planes of a pixel format, each
// with its row stride, made alone or by a PixelBufferPool. Formats: '2vuy' (8-bit 4:2:2 Y'CbCr,
// bytes Cb Y0 Cr Y1, two pixels in four bytes; what the stream decoder produces), 'BGRA' (one
// plane of four bytes a pixel) and the bi-planar 4:2:0 '420v' and '420f' (a Y plane and a plane of
// interleaved Cb Cr at half the width and height, rounded up).
// Whoever holds a buffer may write it until it hands it on; after that it is read-only. The lock
// calls only count: memory is always addressable here.

#include <array>
#include <atomic>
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
  static constexpr size_t kMaxPlanes = 2;

  // None, with kPixelBufferInvalidPixelFormatErr or kPixelBufferInvalidSizeErr, for a format
  // other than the four above, a size of 0 or less, or an odd width of '2vuy' (it pairs pixels).
  static PixelBufferPtr create(const PixelBufferAttributes& attributes, int32_t* status = nullptr);
  ~PixelBuffer();
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;

  const PixelBufferAttributes& attributes() const { return attributes_; }
  FourCharCode pixelFormatType() const { return attributes_.pixelFormatType; }
  int32_t width() const { return attributes_.width; }
  int32_t height() const { return attributes_.height; }
  // Plane 0's stride and address; dataSize() covers every plane.
  size_t bytesPerRow() const { return planes_[0].bytesPerRow; }
  size_t dataSize() const { return dataSize_; }
  uint8_t* baseAddress() { return data_; }
  const uint8_t* baseAddress() const { return data_; }

  // 0 for a single-plane format, as CVPixelBufferGetPlaneCount answers.
  size_t planeCount() const { return planeCount_ > 1 ? planeCount_ : 0; }
  // Plane facts; 0 or null for a plane the buffer does not have (plane 0 always exists).
  int32_t widthOfPlane(size_t plane) const { return plane < planeCount_ ? planes_[plane].width : 0; }
  int32_t heightOfPlane(size_t plane) const { return plane < planeCount_ ? planes_[plane].height : 0; }
  size_t bytesPerRowOfPlane(size_t plane) const { return plane < planeCount_ ? planes_[plane].bytesPerRow : 0; }
  // The bytes a row of the plane's pixels fills (its stride may be longer).
  size_t bytesPerPixelOfPlane(size_t plane) const { return plane < planeCount_ ? planes_[plane].bytesPerPixel : 0; }
  uint8_t* baseAddressOfPlane(size_t plane) { return plane < planeCount_ ? data_ + planes_[plane].offset : nullptr; }
  const uint8_t* baseAddressOfPlane(size_t plane) const {
    return plane < planeCount_ ? data_ + planes_[plane].offset : nullptr;
  }

  void lockBaseAddress() { locks_.fetch_add(1, std::memory_order_relaxed); }
  void unlockBaseAddress() { locks_.fetch_sub(1, std::memory_order_relaxed); }
  int lockCount() const { return locks_.load(std::memory_order_relaxed); }

 private:
  struct Plane {
    int32_t width = 0, height = 0;
    size_t bytesPerPixel = 0, bytesPerRow = 0, offset = 0;
  };

  PixelBuffer(const PixelBufferAttributes& attributes, const std::array<Plane, kMaxPlanes>& planes, size_t planeCount,
              size_t dataSize, uint8_t* data)
      : attributes_(attributes), planes_(planes), planeCount_(planeCount), dataSize_(dataSize), data_(data) {}

  PixelBufferAttributes attributes_;
  std::array<Plane, kMaxPlanes> planes_;
  size_t planeCount_;
  size_t dataSize_;
  uint8_t* data_;
  std::atomic<int> locks_{0};
};

inline constexpr int32_t kPixelBufferInvalidPixelFormatErr = -6680;
inline constexpr int32_t kPixelBufferInvalidSizeErr = -6681;
inline constexpr int32_t kPixelBufferAllocationFailedErr = -6662;

}  // namespace platform::media
