/*
 * Allocates a buffer's memory, fills it from the caller's bytes or with zeros, and frees it with
 * the buffer.
 */
#include "platform/gpu/Buffer.h"

#include <cstdlib>
#include <cstring>

namespace platform::gpu {

BufferPtr Buffer::create(size_t length, const void* bytes, uint32_t options) {
  constexpr size_t kAlignment = 64;
  if (length == 0 || length > (size_t{1} << 40)) return nullptr;
  // The size is rounded up to a multiple of the alignment, as aligned_alloc requires: 100 becomes
  // 128.
  void* memory = std::aligned_alloc(kAlignment, (length + kAlignment - 1) / kAlignment * kAlignment);
  if (memory == nullptr) return nullptr;
  if (bytes)
    std::memcpy(memory, bytes, length);
  else
    std::memset(memory, 0, length);
  return BufferPtr(new Buffer(static_cast<uint8_t*>(memory), length, options));
}

Buffer::~Buffer() { std::free(data_); }

}  // namespace platform::gpu
