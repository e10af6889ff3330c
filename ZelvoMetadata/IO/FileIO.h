#pragma once
// A file opened for reading or writing through a POSIX descriptor. Results are 0 on success,
// else one of the codes below. Writes either write every byte or fail. One thread at a time.

#include <cstdint>
#include <string>

class FileIO {
 public:
  enum Status : uint32_t {
    kOK = 0,
    kNotOpen = 3,
    kBadArgument = 4,
    kShortTransfer = 6,
    kCannotOpen = 9,
  };
  enum WriteStyle : int {
    kWriteNew = 1,       // create or truncate
    kWriteExisting = 2,  // an existing file, parts rewritten in place
  };

  FileIO() = default;
  ~FileIO();
  FileIO(const FileIO&) = delete;
  FileIO& operator=(const FileIO&) = delete;

  uint32_t openRead(const std::string& path);
  uint32_t openWrite(const std::string& path, int style);
  bool isOpen() const { return fd_ >= 0; }

  // At the file pointer, which advances.
  uint32_t write(const void* data, uint64_t size);
  // At `offset`; the file pointer does not move.
  uint32_t write(const void* data, uint64_t size, uint64_t offset);
  // Up to `size` bytes at `offset` into `data`; `obtained` tells how many (fewer at the end).
  uint32_t read(void* data, uint64_t size, uint64_t offset, uint64_t& obtained);
  // Asks the system to read [offset, offset + length) ahead.
  uint32_t readAhead(uint64_t offset, uint64_t length);
  uint32_t setFilePointerOffset(uint64_t offset);
  uint64_t getFilePointerOffset() const { return pointer_; }
  // The file's current size in bytes.
  uint32_t fileSize(uint64_t& size) const;
  // The device and inode of the open file, which tell whether another name leads to it.
  uint32_t identity(uint64_t& device, uint64_t& inode) const;
  uint32_t flush();
  uint32_t close();

 private:
  int fd_ = -1;
  uint64_t pointer_ = 0;
};
