#pragma once
// A file written in whole file-system blocks (the movie writers stream their output this way).
// Results are FileIO's codes. One thread at a time.

#include <cstdint>
#include <string>

#include "ZelvoMetadata/IO/FileIO.h"

class BlockFileIO {
 public:
  // The preferred I/O block size of the file system holding `path` (a file or a folder).
  static uint32_t getFileSystemBlockSize(const std::string& path, uint32_t& blockSize);

  uint32_t openWrite(const std::string& path, uint32_t blockSize);
  // `size` must be a whole number of blocks.
  uint32_t write(const void* data, uint64_t size);
  // The file's last bytes: fewer than a block is allowed, once, at the end.
  uint32_t writeTail(const void* data, uint64_t size) { return blockSize_ == 0 ? FileIO::kNotOpen : file_.write(data, size); }
  bool isOpen() const { return file_.isOpen(); }
  uint64_t getFilePointerOffset() const { return file_.getFilePointerOffset(); }
  uint32_t close() { return file_.close(); }

 private:
  FileIO file_;
  uint32_t blockSize_ = 0;
};
