#pragma once
// A sequential reader of big-endian fields from a byte buffer it holds (BLE replies, advertisement
// data), on platform::ByteReader. A read that does not fit in what is left answers none and
// consumes nothing, so a caller can stop at the first none. One thread at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/ByteReader.h"
#include "platform/foundation/Bytes.h"

class ZVDataParser {
 public:
  static std::shared_ptr<ZVDataParser> parserWithData(platform::Bytes data);
  explicit ZVDataParser(platform::Bytes data);

  const platform::Bytes& data() const { return data_; }
  // Reads go on in the new buffer from the same position; the position and the end are cut to
  // its length.
  void setData(platform::Bytes data);
  // The end of the readable bytes, kept between the position and the buffer's length.
  uint64_t length() const { return length_; }
  void setLength(uint64_t length);

  uint64_t numberOfParsedBytes() const { return pos_; }

  std::optional<uint8_t> extractByte();
  std::optional<uint16_t> extractShort();
  // `count` bytes as one big-endian number; of more than 8 bytes only the last 8 count. A count
  // of 0 reads 0 and consumes nothing.
  std::optional<uint64_t> extractBytes(uint64_t count);
  // `count` bytes as UTF-8 text; bytes that are not valid UTF-8 are consumed and give none.
  std::optional<std::string> extractString(uint64_t count);

 private:
  // A reader over the readable bytes at the position; none at the end.
  std::optional<platform::ByteReader> reader() const;
  // Runs one read on that reader and takes its position when the read gave a value.
  template <class Read>
  auto consume(Read read) -> decltype(read(std::declval<platform::ByteReader&>()));

  platform::Bytes data_;
  uint64_t pos_ = 0;
  uint64_t length_ = 0;
};
