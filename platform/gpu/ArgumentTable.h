#pragma once
// The textures, buffers and small byte blocks bound by index for one dispatch or draw, as the
// kernel or fragment function sees them. Copied when the work is encoded, so later bindings do
// not reach work already encoded. A function that cannot run (a missing binding, a wrong format)
// calls fail(): its command buffer then completes with an error. fail() is thread-safe; the
// rest is read-only while the work runs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/gpu/Buffer.h"
#include "platform/gpu/Texture.h"

namespace platform::gpu {

class ArgumentTable {
 public:
  static constexpr size_t kMaxBindings = 31;

  void setTexture(TexturePtr texture, size_t index);
  void setBuffer(BufferPtr buffer, size_t offset, size_t index);
  // The bytes are copied.
  void setBytes(const void* bytes, size_t length, size_t index);

  // Null when nothing is bound there.
  Texture* texture(size_t index) const;
  const TexturePtr& texturePtr(size_t index) const;
  // A buffer's bytes from its offset on, or a byte block; empty when nothing is bound there.
  std::span<const uint8_t> bytes(size_t index) const;
  // A bound buffer's writable bytes from its offset on (kernels that write results into a buffer).
  std::span<uint8_t> mutableBytes(size_t index) const;
  // The binding read as a T, or null when nothing that long is bound there.
  template <class T>
  const T* as(size_t index) const {
    const std::span<const uint8_t> b = bytes(index);
    return b.size() >= sizeof(T) ? reinterpret_cast<const T*>(b.data()) : nullptr;
  }

  // What the bindings hold, for the recording device.
  const BufferPtr& bufferPtr(size_t index) const;
  bool hasBytes(size_t index) const { return index < kMaxBindings && bytes_[index].has; }

  void fail(std::string message) const;
  // The first failure, or empty.
  std::string failure() const;
  // Starts a fresh failure record, shared by the copies made from here on.
  void resetFailure();

 private:
  struct Bytes {
    bool has = false;
    std::vector<uint8_t> data;
  };
  struct BufferBinding {
    BufferPtr buffer;
    size_t offset = 0;
  };
  struct Failure {
    std::mutex mutex;
    std::string message;
  };

  std::array<TexturePtr, kMaxBindings> textures_;
  std::array<BufferBinding, kMaxBindings> buffers_;
  std::array<Bytes, kMaxBindings> bytes_;
  std::shared_ptr<Failure> failure_ = std::make_shared<Failure>();
};

}  // namespace platform::gpu
