#pragma once
// A block of memory the GPU stand-in's kernels read and the CPU writes in place through
// contents(), zero-filled when made without bytes. No lock, as for GPU memory.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::gpu {

// Storage options of a buffer, kept as asked.
enum ResourceOptions : uint32_t { kResourceStorageModeShared = 0, kResourceStorageModeManaged = 16, kResourceStorageModePrivate = 32 };

class Buffer;
using BufferPtr = std::shared_ptr<Buffer>;

class Buffer {
 public:
  // None for a length of 0 or memory that cannot be had; `bytes`, when given, fills it.
  static BufferPtr create(size_t length, const void* bytes = nullptr, uint32_t options = kResourceStorageModeShared);
  ~Buffer();
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  void* contents() { return data_; }
  const void* contents() const { return data_; }
  size_t length() const { return length_; }
  uint32_t resourceOptions() const { return options_; }
  const std::string& label() const { return label_; }
  void setLabel(std::string label) { label_ = std::move(label); }

 private:
  Buffer(uint8_t* data, size_t length, uint32_t options) : data_(data), length_(length), options_(options) {}

  uint8_t* data_;
  size_t length_;
  uint32_t options_;
  std::string label_;
};

}  // namespace platform::gpu
