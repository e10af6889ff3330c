/*
 * Joins byte runs and file ranges into one body and reads them back in order. Appending keeps two
 * rules: no stored part is empty, and length_ is the sum of the part lengths. A Reader holds its
 * place as a part index and an offset within that part, and opens a file only when bytes from it
 * are due.
 */
#include "platform/net/HTTPBodyStream.h"

#include <algorithm>
#include <cstring>

namespace platform {

HTTPBodyStream& HTTPBodyStream::appendBytes(std::string_view text) {
  return appendBytes(ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

HTTPBodyStream& HTTPBodyStream::appendBytes(ByteView bytes) {
  if (bytes.empty()) return *this;
  // Runs of bytes next to each other become one part.
  if (!parts_.empty() && !parts_.back().isFile) {
    parts_.back().bytes.insert(parts_.back().bytes.end(), bytes.begin(), bytes.end());
    parts_.back().length = parts_.back().bytes.size();
  } else {
    Part part;
    part.bytes.assign(bytes.begin(), bytes.end());
    part.length = part.bytes.size();
    parts_.push_back(std::move(part));
  }
  length_ += bytes.size();
  return *this;
}

HTTPBodyStream& HTTPBodyStream::appendFile(std::filesystem::path path, uint64_t offset, uint64_t length) {
  // The file isn't touched here; a missing one shows only when read() reaches it.
  if (length == 0) return *this;
  Part part;
  part.file = std::move(path);
  part.offset = offset;
  part.length = length;
  part.isFile = true;
  parts_.push_back(std::move(part));
  length_ += length;
  return *this;
}

std::unique_ptr<HTTPBodyStream::Reader> HTTPBodyStream::open() const {
  return std::unique_ptr<Reader>(new Reader(*this));
}

std::optional<Bytes> HTTPBodyStream::readAll() const {
  Bytes body(static_cast<size_t>(length_));
  auto reader = open();
  size_t filled = 0;
  while (filled < body.size()) {
    const auto n = reader->read(std::span<uint8_t>(body).subspan(filled));
    if (!n) return std::nullopt;
    if (*n == 0) break;
    filled += *n;
  }
  body.resize(filled);
  return body;
}

HTTPBodyStream::Reader::~Reader() {
  if (file_) std::fclose(file_);
}

bool HTTPBodyStream::Reader::openFile() {
  const Part& part = stream_.parts_[part_];
  file_ = std::fopen(part.file.c_str(), "rb");
  if (!file_) return false;
  // Counts the offset within the part too, so a file opened after a seek starts at the right byte:
  // a range from 100, entered 5 bytes in, starts at 105.
  const uint64_t start = part.offset + offsetInPart_;
  // off_t is signed, so a larger start would turn negative in the cast.
  if (start > static_cast<uint64_t>(INT64_MAX) || fseeko(file_, static_cast<off_t>(start), SEEK_SET) != 0) {
    std::fclose(file_);
    file_ = nullptr;
    return false;
  }
  return true;
}

// One call may cross parts: with a 4-byte run, a 10-byte file range and a 6-byte buffer, it copies
// 4 bytes, then 2 from the file, and stops at part 1, offset 2.
std::optional<size_t> HTTPBodyStream::Reader::read(std::span<uint8_t> buffer) {
  size_t filled = 0;
  while (filled < buffer.size() && part_ < stream_.parts_.size()) {
    const Part& part = stream_.parts_[part_];
    const uint64_t left = part.length - offsetInPart_;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(left, buffer.size() - filled));
    if (!part.isFile) {
      std::memcpy(buffer.data() + filled, part.bytes.data() + offsetInPart_, want);
    } else {
      if (!file_ && !openFile()) return std::nullopt;
      const size_t got = std::fread(buffer.data() + filled, 1, want, file_);
      // A file that ended early, or failed: the body would not be the length it was sent as.
      if (got != want) return std::nullopt;
    }
    filled += want;
    offsetInPart_ += want;
    if (offsetInPart_ == part.length) {
      // Closed at the end of its part, so a null file_ tells the next file part to open its own.
      if (file_) {
        std::fclose(file_);
        file_ = nullptr;
      }
      ++part_;
      offsetInPart_ = 0;
    }
  }
  return filled;
}

bool HTTPBodyStream::Reader::seek(uint64_t position) {
  if (position > stream_.length_) return false;
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  part_ = 0;
  // With parts of 4 and 10 bytes, position 6 becomes part 1, offset 2. The full length, 14, passes
  // every part, and read() then returns 0.
  while (part_ < stream_.parts_.size() && position >= stream_.parts_[part_].length) {
    position -= stream_.parts_[part_].length;
    ++part_;
  }
  offsetInPart_ = position;
  return true;
}

}  // namespace platform
