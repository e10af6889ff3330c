#pragma once
// Writes buffers to a caller's open file, or to standard output when none is given (a CGI
// program's reply), counting the bytes written. It never opens or closes the file itself and
// cannot seek. One thread at a time.

#include "ZelvoMetadata/IO/FileIO.h"
#include "ZelvoMetadata/IO/FileWriter.h"

class StdOutFileWriter : public FileWriter {
 public:
  // A write seeking in the stream: refused, a stream only grows at its end.
  static constexpr uint32_t kNotSupported = 7;

  uint32_t Create(const std::string&) override { return kOK; }
  uint32_t Write(const FileBuffer& buffer, uint64_t length) override;
  uint32_t Write(const FileBuffer& buffer, uint64_t offset, uint64_t length);
  uint32_t Wait(const FileBuffer&) override { return kOK; }
  uint32_t Close() override { return kOK; }
  uint64_t GetFilePos() override { return written_; }

  // The file the bytes go to from now on; it stays the caller's.
  uint32_t SetExplicitFilePointer(FileIO* file) {
    file_ = file;
    return kOK;
  }

 private:
  FileIO* file_ = nullptr;
  uint64_t written_ = 0;
};
