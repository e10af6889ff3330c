#pragma once
// A request body that is read while it is sent, a piece at a time, instead of being held whole in
// memory: a row of byte runs and file ranges (a multipart upload is its part headers, a file's
// tail and the closing delimiter). The description is a value, immutable once shared; every
// open() gives a reader that starts at the beginning, so a transfer that has to send the body
// again reads its files again. A reader belongs to one thread at a time.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/foundation/Bytes.h"

namespace platform {

class HTTPBodyStream {
 public:
  HTTPBodyStream& appendBytes(std::string_view text);
  HTTPBodyStream& appendBytes(ByteView bytes);
  // `length` bytes of `path` from `offset` on, read when the body is sent.
  HTTPBodyStream& appendFile(std::filesystem::path path, uint64_t offset, uint64_t length);

  // The number of bytes the body holds.
  uint64_t length() const { return length_; }

  class Reader {
   public:
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Fills `buffer` with the next bytes: 0 at the end, none when a file can't be opened or read
    // or holds fewer bytes than its part promised (the body would no longer be what it claimed).
    std::optional<size_t> read(std::span<uint8_t> buffer);
    // Moves to `position` bytes from the start; false beyond the end.
    bool seek(uint64_t position);

   private:
    friend class HTTPBodyStream;
    explicit Reader(const HTTPBodyStream& stream) : stream_(stream) {}
    bool openFile();

    const HTTPBodyStream& stream_;
    size_t part_ = 0;
    uint64_t offsetInPart_ = 0;
    FILE* file_ = nullptr;
  };

  // The reader keeps a reference: the stream must outlive it.
  std::unique_ptr<Reader> open() const;
  // Every byte at once, for small bodies and for tests; none when a file part can't be read.
  std::optional<Bytes> readAll() const;

 private:
  struct Part {
    Bytes bytes;
    std::filesystem::path file;
    uint64_t offset = 0;
    uint64_t length = 0;
    bool isFile = false;
  };
  std::vector<Part> parts_;
  uint64_t length_ = 0;
};

using HTTPBodyStreamPtr = std::shared_ptr<const HTTPBodyStream>;

}  // namespace platform
