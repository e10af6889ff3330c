/*
 * Builds blocks over borrowed memory, with an empty owner beside it, or over bytes moved into the
 * block.
 */
#include "platform/media/BlockBuffer.h"

namespace platform::media {

BlockBufferPtr BlockBuffer::createWithMemoryBlock(const uint8_t* data, size_t length, int32_t* status) {
  if (data == nullptr && length != 0) {
    if (status) *status = kBlockBufferBadPointerParameterErr;
    return nullptr;
  }
  if (status) *status = 0;
  return std::make_shared<const BlockBuffer>(data, length, Bytes{});
}

BlockBufferPtr BlockBuffer::createWithBytes(Bytes bytes) {
  // Read before the move; the block's pointer relies on Bytes keeping its storage in place when
  // moved.
  const uint8_t* data = bytes.data();
  const size_t length = bytes.size();
  return std::make_shared<const BlockBuffer>(data, length, std::move(bytes));
}

}  // namespace platform::media
