#pragma once
// A run of bytes that a sample buffer carries, in the manner of CMBlockBuffer: either memory the
// caller owns and keeps alive (wrapped without copying and never freed here) or bytes it owns.
// Immutable once made; any thread may read it.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/foundation/Bytes.h"

namespace platform::media {

class BlockBuffer;
using BlockBufferPtr = std::shared_ptr<const BlockBuffer>;

class BlockBuffer {
 public:
  // Wraps `length` bytes at `data` without copying; they must outlive every user of the block.
  // Null data with a non-zero length gives none and kBlockBufferBadPointerParameterErr.
  static BlockBufferPtr createWithMemoryBlock(const uint8_t* data, size_t length, int32_t* status = nullptr);
  static BlockBufferPtr createWithBytes(Bytes bytes);

  const uint8_t* data() const { return data_; }
  size_t dataLength() const { return length_; }
  ByteView bytes() const { return ByteView(data_, length_); }

  BlockBuffer(const uint8_t* data, size_t length, Bytes owned) : owned_(std::move(owned)), data_(data), length_(length) {}

 private:
  Bytes owned_;
  const uint8_t* data_;
  size_t length_;
};

inline constexpr int32_t kBlockBufferBadPointerParameterErr = -12703;

}  // namespace platform::media
