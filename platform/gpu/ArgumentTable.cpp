/*
 * Holds the textures, buffers and inline bytes bound to numbered slots, and a shared record of the
 * first failure. A slot's buffer and inline bytes replace each other, so readers find at most one
 * of them. Indices from kMaxBindings up are ignored by setters and read as empty.
 */
#include "platform/gpu/ArgumentTable.h"

#include <cstring>

namespace platform::gpu {
namespace {

// Out-of-range lookups return references, so these empty pointers must outlive the call.
const TexturePtr kNoTexture;
const BufferPtr kNoBuffer;

}  // namespace

void ArgumentTable::setTexture(TexturePtr texture, size_t index) {
  if (index < kMaxBindings) textures_[index] = std::move(texture);
}

void ArgumentTable::setBuffer(BufferPtr buffer, size_t offset, size_t index) {
  if (index >= kMaxBindings) return;
  buffers_[index] = {std::move(buffer), offset};
  bytes_[index] = {};
}

void ArgumentTable::setBytes(const void* bytes, size_t length, size_t index) {
  if (index >= kMaxBindings) return;
  buffers_[index] = {};
  bytes_[index].has = true;
  // A null pointer copies nothing whatever the length, yet the slot still counts as holding inline
  // bytes.
  bytes_[index].data.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + (bytes ? length : 0));
}

Texture* ArgumentTable::texture(size_t index) const { return index < kMaxBindings ? textures_[index].get() : nullptr; }

const TexturePtr& ArgumentTable::texturePtr(size_t index) const {
  return index < kMaxBindings ? textures_[index] : kNoTexture;
}

const BufferPtr& ArgumentTable::bufferPtr(size_t index) const {
  return index < kMaxBindings ? buffers_[index].buffer : kNoBuffer;
}

std::span<const uint8_t> ArgumentTable::bytes(size_t index) const {
  if (index >= kMaxBindings) return {};
  if (bytes_[index].has) return bytes_[index].data;
  const BufferBinding& b = buffers_[index];
  // An offset at or past the end gives an empty span, which also keeps the unsigned subtraction
  // below from wrapping: length 256, offset 64 leaves 192.
  if (!b.buffer || b.offset >= b.buffer->length()) return {};
  return {static_cast<const uint8_t*>(b.buffer->contents()) + b.offset, b.buffer->length() - b.offset};
}

// Inline bytes are read-only: a slot filled by setBytes has no buffer and gives an empty span
// here.
std::span<uint8_t> ArgumentTable::mutableBytes(size_t index) const {
  if (index >= kMaxBindings) return {};
  const BufferBinding& b = buffers_[index];
  if (!b.buffer || b.offset >= b.buffer->length()) return {};
  return {static_cast<uint8_t*>(b.buffer->contents()) + b.offset, b.buffer->length() - b.offset};
}

void ArgumentTable::fail(std::string message) const {
  std::lock_guard lock(failure_->mutex);
  // The first message wins; an empty one becomes "failed" because empty means no failure.
  if (failure_->message.empty()) failure_->message = message.empty() ? "failed" : std::move(message);
}

std::string ArgumentTable::failure() const {
  std::lock_guard lock(failure_->mutex);
  return failure_->message;
}

// Installs a new record instead of clearing the old, so other holders of the old one keep its
// message.
void ArgumentTable::resetFailure() { failure_ = std::make_shared<Failure>(); }

}  // namespace platform::gpu
