#pragma once
// An owned, aligned block of bytes with a fill level: `data()` holds `capacity()` bytes, of which
// `availableLength()` from `offset()` on are valid. Results are 0 on success, 5 when memory runs
// out. One thread at a time.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

class GenericBuffer {
 public:
  static constexpr uint32_t kOutOfMemory = 5;

  GenericBuffer() = default;
  virtual ~GenericBuffer() = default;
  GenericBuffer(GenericBuffer&&) noexcept = default;
  GenericBuffer& operator=(GenericBuffer&&) noexcept = default;

  // Replaces any earlier block with `size` bytes aligned to `alignment` (a power of two), zeroed.
  uint32_t Alloc(uint64_t size, uint64_t alignment = 16);
  void Release();
  // Adds `bytes` after the available bytes, growing the block when it is too small.
  uint32_t Append(std::span<const uint8_t> bytes);

  uint8_t* data() { return data_.get(); }
  const uint8_t* data() const { return data_.get(); }
  uint64_t capacity() const { return capacity_; }
  uint64_t offset() const { return offset_; }
  uint64_t availableLength() const { return available_; }
  void setOffset(uint64_t offset) { offset_ = offset <= capacity_ ? offset : capacity_; }
  // Kept within the capacity after the offset.
  void setAvailableLength(uint64_t length) { available_ = length <= capacity_ - offset_ ? length : capacity_ - offset_; }
  // The valid bytes.
  std::span<const uint8_t> bytes() const {
    return data_ ? std::span<const uint8_t>(data_.get() + offset_, available_) : std::span<const uint8_t>();
  }

 private:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, Free> data_;
  uint64_t capacity_ = 0;
  uint64_t offset_ = 0;
  uint64_t available_ = 0;
};
