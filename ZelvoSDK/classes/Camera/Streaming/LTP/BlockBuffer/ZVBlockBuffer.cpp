/*
 * Manages one block of C heap memory through calloc, realloc and free. Writers call
 * ensureWriteSpace first, since write never grows the block, and growing may move the memory, so
 * pointers taken earlier must be fetched again. The in-flight mark is separate from the contents:
 * claim and unclaim change it atomically and report whether they did.
 */
#include "ZelvoSDK/classes/Camera/Streaming/LTP/BlockBuffer/ZVBlockBuffer.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"

namespace {

uint64_t roundUpToPage(uint64_t count) {
  const uint64_t page = ZVBlockBuffer::pageSize();
  // With 4096-byte pages, 1 gives 4096 and 4097 gives 8192. Zero is the overflow signal but also
  // the result for a count of 0, so callers must tell the two apart.
  if (count > UINT64_MAX - (page - 1)) return 0;  // no such memory: the allocation fails
  return (count + page - 1) / page * page;
}

}  // namespace

uint64_t ZVBlockBuffer::pageSize() {
  static const uint64_t size = [] {
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<uint64_t>(page) : uint64_t{4096};
  }();
  return size;
}

ZVBlockBufferPtr ZVBlockBuffer::blockBufferWithIdentifier(int32_t identifier, uint64_t capacity) {
  const uint64_t rounded = roundUpToPage(capacity);
  if (capacity != 0 && rounded == 0) return nullptr;
  uint8_t* memory = nullptr;
  // A capacity of 0 gives a block with a null buffer; ensureWriteSpace can still grow it, as
  // realloc of null allocates.
  if (rounded != 0) {
    memory = static_cast<uint8_t*>(std::calloc(1, rounded));
    if (!memory) return nullptr;
  }
  return ZVBlockBufferPtr(new ZVBlockBuffer(identifier, memory, rounded));
}

ZVBlockBuffer::~ZVBlockBuffer() { std::free(buffer_); }

uint8_t* ZVBlockBuffer::bytesAtOffset(uint64_t offset) {
  if (offset > capacity_ || buffer_ == nullptr) return nullptr;
  return buffer_ + offset;
}

bool ZVBlockBuffer::ensureWriteSpace(uint64_t count) {
  const uint64_t available = availableSpace();
  if (available >= count) return true;
  const uint64_t shortfall = count - available;
  const uint64_t needed = capacity_ > UINT64_MAX - shortfall ? 0 : roundUpToPage(capacity_ + shortfall);
  // At least doubling: a block filled a packet at a time is then copied a few times, not once
  // per page. The exact need is still tried when the doubled size cannot be had.
  uint64_t grown = needed != 0 && capacity_ <= UINT64_MAX / 2 ? std::max(needed, 2 * capacity_) : needed;
  void* memory = grown != 0 ? std::realloc(buffer_, grown) : nullptr;
  if (!memory && grown != needed) {
    grown = needed;
    memory = std::realloc(buffer_, grown);
  }
  if (!memory) {
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError, "buffer %d resized failed - %lu -> %lu (diff %lu)", identifier_,
          static_cast<unsigned long>(capacity_), static_cast<unsigned long>(grown),
          static_cast<unsigned long>(grown - capacity_));
    return false;
  }
  ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelDebug, "buffer %d resized - %lu -> %lu (diff %lu), buffer length %lu",
        identifier_, static_cast<unsigned long>(capacity_), static_cast<unsigned long>(grown),
        static_cast<unsigned long>(grown - capacity_), static_cast<unsigned long>(length_));
  buffer_ = static_cast<uint8_t*>(memory);
  capacity_ = grown;
  return true;
}

uint64_t ZVBlockBuffer::write(const void* source, uint64_t length) {
  // Copies what fits, so a caller must compare the result with `length`. A null buffer has no
  // space and stops at the zero check.
  const uint64_t count = length < availableSpace() ? length : availableSpace();
  if (count == 0 || source == nullptr) return 0;
  std::memcpy(buffer_ + length_, source, count);
  length_ += count;
  return count;
}

void ZVBlockBuffer::reset() {
  // Contents go first: once the mark is clear, another thread may claim the block and start
  // filling it.
  clearContents();
  setInFlight(false);
}

void ZVBlockBuffer::clearContents() {
  if (buffer_) std::memset(buffer_, 0, capacity_);
  length_ = 0;
  // The largest value means "not set", so receivedLength() falls back to the length.
  receivedLength_ = UINT64_MAX;
}

bool ZVBlockBuffer::claim() {
  bool expected = false;
  // Of several threads claiming at once, one gets true. The strong form does not fail spuriously,
  // so a free block is not passed over.
  return inFlight_.compare_exchange_strong(expected, true, std::memory_order_acq_rel);
}

bool ZVBlockBuffer::unclaim() {
  bool expected = true;
  // A second release returns false, which lets the pool raise its count once per claim.
  return inFlight_.compare_exchange_strong(expected, false, std::memory_order_acq_rel);
}

std::string ZVBlockBuffer::description() const {
  char text[160];
  std::snprintf(text, sizeof text, "< ZVBlockBuffer: %p, identifier: %d, capacity: %ld, length: %ld, inFlight: %s >",
                static_cast<const void*>(this), identifier_, static_cast<long>(capacity_), static_cast<long>(length_),
                isInFlight() ? "YES" : "NO");
  return text;
}
