/*
 * Implements a cursor over a fixed block of memory. Reads and writes both clamp their request with
 * TransferLength, copy, and advance the position by what was copied; seek moves the position
 * unchecked and leaves the clamping to the next transfer.
 */
#include "zelvo-lib-quicktime64/BUFFER.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Bytes a transfer of size × count can move from the position: the product and the sum are
// checked, so no request wraps around.
uint64_t TransferLength(const BUFFER* stream, uint64_t size, uint64_t count) {
  // A seek may leave the position past the end; without this the subtraction would wrap to a huge
  // length.
  if (stream->position >= stream->length) return 0;
  uint64_t left = stream->length - stream->position;
  uint64_t wanted = 0;
  // A product too large for 64 bits exceeds whatever is left.
  if (__builtin_mul_overflow(size, count, &wanted)) return left;
  return wanted < left ? wanted : left;
}

}  // namespace

extern "C" {

BUFFER* buffer_open(void* data, uint64_t length) {
  auto* stream = new (std::nothrow) BUFFER;
  if (!stream) return nullptr;
  stream->data = static_cast<uint8_t*>(data);
  stream->position = 0;
  stream->length = length;
  return stream;
}

int buffer_close(BUFFER* stream) {
  delete stream;
  return 0;
}

uint64_t buffer_read(void* destination, uint64_t size, uint64_t count, BUFFER* stream) {
  if (size == 0 || !destination || !stream) return 0;
  // Partial items are allowed: 3 items of 4 bytes with 10 bytes left copies 10.
  uint64_t n = TransferLength(stream, size, count);
  if (n) std::memcpy(destination, stream->data + stream->position, n);
  stream->position += n;
  return n;
}

uint64_t buffer_write(const void* source, uint64_t size, uint64_t count, BUFFER* stream) {
  if (!source || !stream) return 0;
  uint64_t n = TransferLength(stream, size, count);
  if (n) std::memcpy(stream->data + stream->position, source, n);
  stream->position += n;
  return n;
}

uint64_t buffer_tell(BUFFER* stream) { return stream ? stream->position : 0; }

int buffer_seek(BUFFER* stream, int64_t offset, int whence) {
  if (!stream) return 0;
  switch (whence) {
    case 0:
      stream->position = static_cast<uint64_t>(offset);
      break;
    case 1:
      // Unsigned wraparound makes negative offsets work: -4 from position 10 gives 6.
      stream->position += static_cast<uint64_t>(offset);
      break;
    case 2:
      stream->position = stream->length + static_cast<uint64_t>(offset);
      break;
    default:
      break;
  }
  return 0;
}
}
