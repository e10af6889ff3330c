#pragma once
// Writes buffers into a file in whole 512-byte blocks, as uncached block I/O needs: small writes
// gather in a staging block of the file system's block size, large ones go out directly in
// multiples of the granularity, and `Close` writes the staged rest as the file's last partial
// block. One thread at a time.

#include "ZelvoMetadata/IO/BlockFileIO.h"
#include "ZelvoMetadata/IO/FileWriter.h"

class SyncBlockIOFileWriter : public FileWriter {
 public:
  static constexpr uint32_t kAlignment = 512;

  SyncBlockIOFileWriter() = default;
  explicit SyncBlockIOFileWriter(const std::string& path) {
    Create(path);
    granularity_ = kAlignment;
  }
  ~SyncBlockIOFileWriter() override { SyncBlockIOFileWriter::Close(); }

  uint32_t Create(const std::string& path) override;
  uint32_t Write(const FileBuffer& buffer, uint64_t length) override;
  uint32_t Write(const FileBuffer& buffer, uint64_t offset, uint64_t length);
  uint32_t Wait(const FileBuffer&) override { return kOK; }
  uint32_t Close() override;
  // Bytes in the file; staged bytes are not counted.
  uint64_t GetFilePos() override { return file_.getFilePointerOffset(); }

  uint64_t StagedBytes() const { return fill_; }
  uint64_t Granularity() const { return granularity_; }

 private:
  FileBuffer staging_;
  uint64_t capacity_ = 0;
  uint64_t fill_ = 0;
  uint64_t granularity_ = 0;
  BlockFileIO file_;
};
