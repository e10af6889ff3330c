/*
 * Checks each write against the block size fixed by openWrite, then passes the bytes on to a
 * FileIO at its file pointer.
 */
#include "ZelvoMetadata/IO/BlockFileIO.h"

#include <filesystem>
#include <sys/stat.h>

uint32_t BlockFileIO::getFileSystemBlockSize(const std::string& path, uint32_t& blockSize) {
  struct stat st {};
  std::string probe = path;
  if (::stat(probe.c_str(), &st) != 0) {
    // A file not written yet: ask its folder.
    probe = std::filesystem::path(path).parent_path().string();
    if (probe.empty()) probe = ".";
    if (::stat(probe.c_str(), &st) != 0) return FileIO::kCannotOpen;
  }
  blockSize = st.st_blksize > 0 ? static_cast<uint32_t>(st.st_blksize) : 4096;
  return FileIO::kOK;
}

uint32_t BlockFileIO::openWrite(const std::string& path, uint32_t blockSize) {
  if (blockSize == 0) return FileIO::kBadArgument;
  blockSize_ = blockSize;
  return file_.openWrite(path, FileIO::kWriteNew);
}

uint32_t BlockFileIO::write(const void* data, uint64_t size) {
  // With 4096-byte blocks, 8192 bytes pass and 5000 are refused before anything is written.
  // Testing for zero first avoids dividing by it before openWrite.
  if (blockSize_ == 0 || size % blockSize_ != 0) return FileIO::kBadArgument;
  return file_.write(data, size);
}
