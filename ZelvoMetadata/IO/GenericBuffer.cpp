/*
 * Manages one heap block and the counters that describe its size and valid range. Append writes
 * behind that range and moves to a new block from Alloc when room runs out.
 */
#include "ZelvoMetadata/IO/GenericBuffer.h"

#include <cstring>

uint32_t GenericBuffer::Alloc(uint64_t size, uint64_t alignment) {
  Release();
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) alignment = 16;
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  // aligned_alloc wants a multiple of the alignment; a zero-sized buffer still gets a block.
  uint64_t rounded = size == 0 ? alignment : size;
  if (rounded > UINT64_MAX - alignment) return kOutOfMemory;
  // Rounds up to whole alignments: 20 bytes at 16 become 35 / 16 * 16 = 32, while capacity_ stays
  // 20.
  rounded = (rounded + alignment - 1) / alignment * alignment;
  if (rounded > static_cast<uint64_t>(PTRDIFF_MAX)) return kOutOfMemory;
  void* block = std::aligned_alloc(alignment, rounded);
  if (!block) return kOutOfMemory;
  std::memset(block, 0, rounded);
  data_.reset(static_cast<uint8_t*>(block));
  capacity_ = size;
  return 0;
}

void GenericBuffer::Release() {
  data_.reset();
  capacity_ = offset_ = available_ = 0;
}

uint32_t GenericBuffer::Append(std::span<const uint8_t> bytes) {
  uint64_t used = offset_ + available_;
  if (capacity_ - used < bytes.size() || !data_) {
    GenericBuffer grown;
    // The new block is exactly as large as needed, and if it can't be allocated the current
    // contents stay intact.
    if (uint32_t status = grown.Alloc(used + bytes.size())) return status;
    // Bytes before the offset are copied too, so offset_ keeps its meaning in the new block.
    if (used) std::memcpy(grown.data(), data(), used);
    grown.offset_ = offset_;
    grown.available_ = available_;
    *this = std::move(grown);
  }
  if (!bytes.empty()) std::memcpy(data() + used, bytes.data(), bytes.size());
  available_ += bytes.size();
  return 0;
}
