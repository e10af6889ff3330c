#pragma once
// The base of the file writers the movie writers put their bytes through. Every write takes its
// bytes from the buffer's data at the buffer's offset; a buffer holding fewer valid bytes than the
// length asked fails with kShortBuffer. Results are 0 on success. One thread at a time.

#include <cstdint>
#include <string>

#include "ZelvoMetadata/IO/FileBuffer.h"

class FileWriter {
 public:
  enum Status : uint32_t {
    kOK = 0,
    kCannotCreate = 1,
    kNotOpen = 2,
    kShortBuffer = 4,  // also a write the file refused or cut short
    kOutOfMemory = 6,
  };

  virtual ~FileWriter() = default;
  virtual uint32_t Create(const std::string& path) = 0;
  // At the file position, which advances.
  virtual uint32_t Write(const FileBuffer& buffer, uint64_t length) = 0;
  // Waits for a write of `buffer` to finish; the writers here write synchronously.
  virtual uint32_t Wait(const FileBuffer& buffer) = 0;
  virtual uint32_t Close() = 0;
  virtual uint64_t GetFilePos() = 0;

 protected:
  // The `length` bytes a write takes from `buffer`, or null when it holds fewer.
  static const uint8_t* BytesOf(const FileBuffer& buffer, uint64_t length) {
    if (buffer.availableLength() < length) return nullptr;
    return length == 0 ? reinterpret_cast<const uint8_t*>("") : buffer.data() + buffer.offset();
  }
};
