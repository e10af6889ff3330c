/*
 * Reads through file_, which points at the reader's own FileIO or at one lent by the caller, and
 * is null when closed. Read finishes the transfer and leaves its status in pending_, so Wait
 * reports the latest Read whichever buffer it is given.
 */
#include "ZelvoMetadata/IO/SyncFileReader.h"

#include <algorithm>

uint32_t SyncFileReader::Open(const std::string& path) {
  if (file_) return FileIO::kNotOpen;
  uint32_t status = owned_.openRead(path);
  if (status == FileIO::kOK) file_ = &owned_;
  return status;
}

uint32_t SyncFileReader::Open(FileIO* file) {
  if (file_) return FileIO::kNotOpen;
  if (!file || !file->isOpen()) return FileIO::kBadArgument;
  file_ = file;
  return FileIO::kOK;
}

uint32_t SyncFileReader::FileSize(uint64_t& size) const {
  if (!file_) return FileIO::kNotOpen;
  return file_->fileSize(size);
}

uint32_t SyncFileReader::Read(GenericBuffer& buffer, uint64_t offset, uint64_t size) {
  pending_ = FileIO::kOK;
  if (!file_) return pending_ = FileIO::kNotOpen;
  uint64_t fileSize = 0;
  if (uint32_t status = file_->fileSize(fileSize)) return pending_ = status;
  // Never more memory than the file can fill, whatever size a caller read from the file.
  uint64_t wanted = offset >= fileSize ? 0 : std::min(size, fileSize - offset);
  // For a 1000-byte file, 500 bytes at offset 900 become 100. A block that is large enough is
  // reused.
  if (buffer.capacity() < wanted || !buffer.data()) {
    if (uint32_t status = buffer.Alloc(wanted)) return pending_ = status;
  }
  // Must precede setAvailableLength, which clamps to the space after the offset: a leftover offset
  // of 60 in a 100-byte block would cut 100 bytes to 40.
  buffer.setOffset(0);
  uint64_t obtained = 0;
  uint32_t status = file_->read(buffer.data(), wanted, offset, obtained);
  buffer.setAvailableLength(obtained);
  return pending_ = status;
}

uint32_t SyncFileReader::Wait(GenericBuffer&) { return pending_; }

uint32_t SyncFileReader::Cache(uint64_t first, uint64_t end) {
  if (!file_) return FileIO::kNotOpen;
  if (end <= first) return FileIO::kOK;
  return file_->readAhead(first, end - first);
}

uint32_t SyncFileReader::Close() {
  uint32_t status = FileIO::kOK;
  // A lent file is only forgotten, never closed.
  if (file_ == &owned_) status = owned_.close();
  file_ = nullptr;
  return status;
}
