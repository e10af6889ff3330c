#pragma once
// A growable byte block of the stream pipeline: page-rounded, zero-filled memory with an
// identifier, a fill length and an in-flight mark. Datagrams and access units travel in pooled
// blocks so that nothing is allocated per datagram or per frame.
// One queue at a time uses a block's bytes (its taker fills it, one consumer reads it and gives
// it back); the in-flight mark alone may be read and changed from any thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class ZVBlockBuffer;
using ZVBlockBufferPtr = std::shared_ptr<ZVBlockBuffer>;

class ZVBlockBuffer {
 public:
  // The page size capacities are rounded to.
  static uint64_t pageSize();

  // A block of `capacity` bytes rounded up to whole pages, zero-filled, length 0, not in flight.
  // None when the memory cannot be had: a block never exists without its memory.
  static ZVBlockBufferPtr blockBufferWithIdentifier(int32_t identifier, uint64_t capacity);
  ~ZVBlockBuffer();
  ZVBlockBuffer(const ZVBlockBuffer&) = delete;
  ZVBlockBuffer& operator=(const ZVBlockBuffer&) = delete;

  uint8_t* bytes() { return buffer_; }
  const uint8_t* bytes() const { return buffer_; }
  // The address at `offset`, the end address for an offset equal to the capacity, null beyond.
  uint8_t* bytesAtOffset(uint64_t offset);
  uint64_t availableSpace() const { return capacity_ - length_; }

  // Makes room for `count` more bytes after the length, growing by whole pages and at least to
  // twice the capacity; false (and the block unchanged) when the memory cannot be had. Grown bytes
  // are zero only after reset().
  bool ensureWriteSpace(uint64_t count);
  // Appends at most availableSpace() bytes of `source` and returns how many it copied.
  uint64_t write(const void* source, uint64_t length);
  // Zero-fills the whole capacity, sets the length to 0 and clears the in-flight mark.
  void reset();
  // reset() without touching the mark: a pool clears a block it has just claimed.
  void clearContents();

  int32_t identifier() const { return identifier_; }
  void setIdentifier(int32_t identifier) { identifier_ = identifier; }
  uint64_t length() const { return length_; }
  // Held at the capacity.
  void setLength(uint64_t length) { length_ = length < capacity_ ? length : capacity_; }
  uint64_t capacity() const { return capacity_; }
  // How many bytes from the start arrived from outside: a datagram shorter than its slot leaves
  // zero padding after them that no reader may take for data. The length unless set; cleared
  // with the contents.
  uint64_t receivedLength() const { return receivedLength_ < length_ ? receivedLength_ : length_; }
  void setReceivedLength(uint64_t length) { receivedLength_ = length; }
  bool isInFlight() const { return inFlight_.load(std::memory_order_acquire); }
  void setInFlight(bool inFlight) { inFlight_.store(inFlight, std::memory_order_release); }
  // Sets the mark when it was clear; true when this call set it.
  bool claim();
  // Clears the mark when it was set; true when this call cleared it.
  bool unclaim();

  // "< ZVBlockBuffer: 0x…, identifier: 1, capacity: 4096, length: 0, inFlight: NO >"
  std::string description() const;

 private:
  ZVBlockBuffer(int32_t identifier, uint8_t* buffer, uint64_t capacity)
      : buffer_(buffer), identifier_(identifier), capacity_(capacity) {}

  uint8_t* buffer_;
  std::atomic<bool> inFlight_{false};
  int32_t identifier_;
  uint64_t length_ = 0;
  uint64_t receivedLength_ = UINT64_MAX;
  uint64_t capacity_;
};
