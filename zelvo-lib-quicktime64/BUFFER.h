#pragma once
// A file-like stream over the caller's memory: read, write, seek and tell within a fixed length.
// The memory is not copied and never grows; sizes, counts and the position are unsigned 64-bit.
// A stream belongs to one thread.

#include <cstdint>

extern "C" {

struct BUFFER {
  uint8_t* data;  // the caller's, not owned
  uint64_t position;
  uint64_t length;
};

// A stream at position 0 over `length` bytes at `data`; NULL when memory runs out.
__attribute__((visibility("default"))) BUFFER* buffer_open(void* data, uint64_t length);
// Frees the stream (not the data); 0.
__attribute__((visibility("default"))) int buffer_close(BUFFER* stream);
// Copies up to size × count bytes out and advances; the number of bytes copied (not items).
__attribute__((visibility("default"))) uint64_t buffer_read(void* destination, uint64_t size, uint64_t count, BUFFER* stream);
// Copies up to size × count bytes in, never past the length; the number of bytes copied.
__attribute__((visibility("default"))) uint64_t buffer_write(const void* source, uint64_t size, uint64_t count, BUFFER* stream);
__attribute__((visibility("default"))) uint64_t buffer_tell(BUFFER* stream);
// whence 0 from the start, 1 from the position, 2 from the end; any other whence changes nothing.
// Positions are not checked: reads and writes beyond the end copy nothing. Always 0.
__attribute__((visibility("default"))) int buffer_seek(BUFFER* stream, int64_t offset, int whence);
}
