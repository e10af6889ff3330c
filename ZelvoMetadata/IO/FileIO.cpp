/*
 * Wraps one descriptor, with -1 meaning closed. Transfers pass explicit offsets to pread and
 * pwrite, so the kernel's own file position plays no part and pointer_ alone tracks sequential
 * writes. Opening resets pointer_, and a second open is refused until close.
 */
#include "ZelvoMetadata/IO/FileIO.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileIO::~FileIO() { close(); }

uint32_t FileIO::openRead(const std::string& path) {
  // Opening over a live descriptor would overwrite fd_ and leak it.
  if (isOpen()) return kNotOpen;
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  pointer_ = 0;
  return fd_ >= 0 ? kOK : kCannotOpen;
}

uint32_t FileIO::openWrite(const std::string& path, int style) {
  if (isOpen()) return kNotOpen;
  int flags = O_WRONLY | O_CLOEXEC;
  if (style == kWriteNew) {
    flags |= O_CREAT | O_TRUNC;
  } else if (style != kWriteExisting) {
    return kBadArgument;
  }
  fd_ = ::open(path.c_str(), flags, 0644);
  pointer_ = 0;
  return fd_ >= 0 ? kOK : kCannotOpen;
}

uint32_t FileIO::write(const void* data, uint64_t size) {
  uint32_t status = write(data, size, pointer_);
  // After a failure the pointer still marks where this write began, even if some of its bytes
  // reached the file.
  if (status == kOK) pointer_ += size;
  return status;
}

uint32_t FileIO::write(const void* data, uint64_t size, uint64_t offset) {
  if (!isOpen()) return kNotOpen;
  if (size && !data) return kBadArgument;
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    // The system may accept only part: if 6000 of 10000 bytes go out, the next pass writes 4000 at
    // offset + 6000.
    ssize_t n = ::pwrite(fd_, bytes, size, static_cast<off_t>(offset));
    // A signal interrupted the call before any byte moved, so the same range is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return kShortTransfer;
    bytes += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<uint64_t>(n);
  }
  return kOK;
}

uint32_t FileIO::read(void* data, uint64_t size, uint64_t offset, uint64_t& obtained) {
  obtained = 0;
  if (!isOpen()) return kNotOpen;
  if (size && !data) return kBadArgument;
  auto* bytes = static_cast<uint8_t*>(data);
  while (obtained < size) {
    ssize_t n = ::pread(fd_, bytes + obtained, size - obtained, static_cast<off_t>(offset + obtained));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return kShortTransfer;
    // Zero means end of file, which is success here; callers must compare obtained with size to
    // notice a short read.
    if (n == 0) break;
    obtained += static_cast<uint64_t>(n);
  }
  return kOK;
}

uint32_t FileIO::readAhead(uint64_t offset, uint64_t length) {
  if (!isOpen()) return kNotOpen;
  ::posix_fadvise(fd_, static_cast<off_t>(offset), static_cast<off_t>(length), POSIX_FADV_WILLNEED);
  return kOK;
}

uint32_t FileIO::setFilePointerOffset(uint64_t offset) {
  if (!isOpen()) return kNotOpen;
  pointer_ = offset;
  return kOK;
}

uint32_t FileIO::fileSize(uint64_t& size) const {
  struct stat st {};
  if (!isOpen() || ::fstat(fd_, &st) != 0) return kNotOpen;
  size = static_cast<uint64_t>(st.st_size);
  return kOK;
}

uint32_t FileIO::identity(uint64_t& device, uint64_t& inode) const {
  struct stat st {};
  if (!isOpen() || ::fstat(fd_, &st) != 0) return kNotOpen;
  device = static_cast<uint64_t>(st.st_dev);
  inode = static_cast<uint64_t>(st.st_ino);
  return kOK;
}

uint32_t FileIO::flush() {
  if (!isOpen()) return kNotOpen;
  return ::fsync(fd_) == 0 ? kOK : kShortTransfer;
}

uint32_t FileIO::close() {
  if (!isOpen()) return kOK;
  int rc = ::close(fd_);
  // Cleared even when close reports an error, because the descriptor number may already be reused
  // and must not be closed twice.
  fd_ = -1;
  pointer_ = 0;
  return rc == 0 ? kOK : kShortTransfer;
}
