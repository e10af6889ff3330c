/*
 * Passes buffers straight to a file and turns write and seek failures into the writer's own codes.
 */
#include "zelvo-lib-quicktime64/SyncFileWriter.h"

uint32_t SyncFileWriter::Create(const std::string& path) {
  return file_.openWrite(path, FileIO::kWriteNew) == FileIO::kOK ? kOK : kCannotCreate;
}

uint32_t SyncFileWriter::Write(const FileBuffer& buffer, uint64_t length) {
  if (!file_.isOpen()) return kNotOpen;
  const uint8_t* bytes = BytesOf(buffer, length);
  if (bytes == nullptr) return kShortBuffer;
  return file_.write(bytes, length) == FileIO::kOK ? kOK : kShortBuffer;
}

uint32_t SyncFileWriter::Write(const FileBuffer& buffer, uint64_t offset, uint64_t length) {
  if (!file_.isOpen()) return kNotOpen;
  // The seek must come first, because the plain write continues from the current position.
  if (file_.setFilePointerOffset(offset) != FileIO::kOK) return kShortBuffer;
  return Write(buffer, length);
}
