/*
 * Sends bytes to the caller's file or to standard output and keeps a running count, against which
 * the positioned write checks its offset.
 */
#include "zelvo-lib-quicktime64/StdOutFileWriter.h"

#include <cstdio>

uint32_t StdOutFileWriter::Write(const FileBuffer& buffer, uint64_t length) {
  const uint8_t* bytes = BytesOf(buffer, length);
  if (bytes == nullptr) return kShortBuffer;
  if (file_ != nullptr) {
    uint32_t status = file_->write(bytes, length);
    // A failed file write counts nothing, while a short `fwrite` below counts what got out.
    written_ += status == FileIO::kOK ? length : 0;
    return status == FileIO::kOK ? kOK : kShortBuffer;
  }
  size_t n = std::fwrite(bytes, 1, length, stdout);
  written_ += n;
  return n == length ? kOK : kShortBuffer;
}

uint32_t StdOutFileWriter::Write(const FileBuffer& buffer, uint64_t offset, uint64_t length) {
  if (offset != written_) return kNotSupported;
  return Write(buffer, length);
}
