#pragma once
// Reads byte ranges of one file into buffers. `Read` starts a read whose bytes are in the buffer
// once `Wait` on that buffer returns 0 (the reads complete at once here; the split keeps the
// callers' asynchronous shape). Results are FileIO's codes, 5 when a buffer can't grow. One
// thread at a time.

#include <cstdint>
#include <string>

#include "ZelvoMetadata/IO/FileIO.h"
#include "ZelvoMetadata/IO/GenericBuffer.h"

class SyncFileReader {
 public:
  SyncFileReader() = default;
  ~SyncFileReader() { Close(); }
  SyncFileReader(const SyncFileReader&) = delete;
  SyncFileReader& operator=(const SyncFileReader&) = delete;

  uint32_t Open(const std::string& path);
  // Reads through `file`, which stays the caller's and must stay open until Close.
  uint32_t Open(FileIO* file);
  bool IsOpen() const { return file_ != nullptr; }
  // The file's size in bytes.
  uint32_t FileSize(uint64_t& size) const;

  // Up to `size` bytes at `offset`; fewer at the end of the file (the buffer's available length
  // tells). The buffer grows when it is too small.
  uint32_t Read(GenericBuffer& buffer, uint64_t offset, uint64_t size);
  uint32_t Wait(GenericBuffer& buffer);
  // Asks the system to read ahead [first, end).
  uint32_t Cache(uint64_t first, uint64_t end);
  uint32_t Close();

 private:
  FileIO owned_;
  FileIO* file_ = nullptr;
  uint32_t pending_ = 0;
};
