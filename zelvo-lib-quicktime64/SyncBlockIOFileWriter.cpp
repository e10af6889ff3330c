#include "zelvo-lib-quicktime64/SyncBlockIOFileWriter.h"

#include <cstring>

uint32_t SyncBlockIOFileWriter::Create(const std::string& path) {
  uint32_t blockSize = 0;
  if (BlockFileIO::getFileSystemBlockSize(path, blockSize) != FileIO::kOK) return kCannotCreate;
  // Whole aligned blocks, whatever the file system reports.
  blockSize = (blockSize + kAlignment - 1) / kAlignment * kAlignment;
  if (staging_.Alloc(blockSize, kAlignment) != 0) return kOutOfMemory;
  capacity_ = blockSize;
  granularity_ = blockSize;
  fill_ = 0;
  // The file takes the alignment as its block: the staging block and every direct write are
  // multiples of it.
  return file_.openWrite(path, kAlignment) == FileIO::kOK ? kOK : kCannotCreate;
}

uint32_t SyncBlockIOFileWriter::Write(const FileBuffer& buffer, uint64_t length) {
  if (!file_.isOpen()) return kNotOpen;
  const uint8_t* bytes = BytesOf(buffer, length);
  if (bytes == nullptr) return kShortBuffer;
  if (fill_ > 0) {
    uint64_t room = capacity_ - fill_;
    if (room > length) {
      std::memcpy(staging_.data() + fill_, bytes, length);
      fill_ += length;
      return kOK;
    }
    std::memcpy(staging_.data() + fill_, bytes, room);
    if (file_.write(staging_.data(), capacity_) != FileIO::kOK) return kShortBuffer;
    fill_ = 0;
    bytes += room;
    length -= room;
  }
  if (length == 0) return kOK;
  uint64_t direct = length / granularity_ * granularity_;
  if (direct > 0 && file_.write(bytes, direct) != FileIO::kOK) return kShortBuffer;
  std::memcpy(staging_.data(), bytes + direct, length - direct);
  fill_ = length - direct;
  return kOK;
}

uint32_t SyncBlockIOFileWriter::Write(const FileBuffer& buffer, uint64_t offset, uint64_t length) {
  // Positioned writes would break the block order of the file; only the current end is allowed.
  if (!file_.isOpen()) return kNotOpen;
  if (offset != file_.getFilePointerOffset() + fill_) return kShortBuffer;
  return Write(buffer, length);
}

uint32_t SyncBlockIOFileWriter::Close() {
  uint32_t status = kOK;
  if (fill_ > 0 && file_.isOpen() && file_.writeTail(staging_.data(), fill_) != FileIO::kOK) status = kShortBuffer;
  fill_ = 0;
  if (file_.close() != FileIO::kOK && status == kOK) status = kShortBuffer;
  return status;
}
