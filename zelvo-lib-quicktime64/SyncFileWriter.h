#pragma once
// Writes buffers into a plain file, synchronously. One thread at a time.

#include "ZelvoMetadata/IO/FileIO.h"
#include "ZelvoMetadata/IO/FileWriter.h"

class SyncFileWriter : public FileWriter {
 public:
  SyncFileWriter() = default;
  // Creates the file at once; `Create`'s result is lost, a failed writer reports kNotOpen.
  explicit SyncFileWriter(const std::string& path) { Create(path); }
  ~SyncFileWriter() override { SyncFileWriter::Close(); }

  uint32_t Create(const std::string& path) override;
  uint32_t Write(const FileBuffer& buffer, uint64_t length) override;
  // At `offset` from the start of the file; the position moves past the bytes written.
  uint32_t Write(const FileBuffer& buffer, uint64_t offset, uint64_t length);
  uint32_t Wait(const FileBuffer&) override { return kOK; }
  uint32_t Close() override { return file_.close(); }
  uint64_t GetFilePos() override { return file_.getFilePointerOffset(); }

 private:
  FileIO file_;
};
