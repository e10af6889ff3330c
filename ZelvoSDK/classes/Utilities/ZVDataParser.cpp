/*
 * Reads fields in order from a buffer it owns, keeping pos_ <= length_ <= data_.size() throughout.
 * Each read builds a fresh ByteReader at pos_ and stores the new position only afterwards, which
 * is how a read that doesn't fit leaves the parser where it was.
 */
#include "ZelvoSDK/classes/Utilities/ZVDataParser.h"

#include <algorithm>

#include "platform/foundation/UTF8.h"

std::shared_ptr<ZVDataParser> ZVDataParser::parserWithData(platform::Bytes data) {
  return std::make_shared<ZVDataParser>(std::move(data));
}

ZVDataParser::ZVDataParser(platform::Bytes data) : data_(std::move(data)), length_(data_.size()) {}

void ZVDataParser::setData(platform::Bytes data) {
  data_ = std::move(data);
  // The end can only shrink here: when a 20-byte buffer replaces a fully readable 10-byte one,
  // reads still stop at byte 10 until setLength() raises the end.
  length_ = std::min<uint64_t>(length_, data_.size());
  pos_ = std::min(pos_, length_);
}

void ZVDataParser::setLength(uint64_t length) { length_ = std::clamp<uint64_t>(length, pos_, data_.size()); }

std::optional<platform::ByteReader> ZVDataParser::reader() const {
  // At the end even a read of nothing fails.
  if (pos_ >= length_) return std::nullopt;
  platform::ByteReader reader(platform::ByteView(data_).first(static_cast<size_t>(length_)));
  reader.seek(static_cast<size_t>(pos_));
  return reader;
}

template <class Read>
auto ZVDataParser::consume(Read read) -> decltype(read(std::declval<platform::ByteReader&>())) {
  auto reader = this->reader();
  if (!reader) return std::nullopt;
  auto value = read(*reader);
  // On none, pos_ keeps its old value even if the callback has moved its local reader.
  if (value) pos_ = reader->position();
  return value;
}

std::optional<uint8_t> ZVDataParser::extractByte() {
  return consume([](platform::ByteReader& reader) { return reader.readU8(); });
}

std::optional<uint16_t> ZVDataParser::extractShort() {
  return consume([](platform::ByteReader& reader) { return reader.readU16BE(); });
}

std::optional<uint64_t> ZVDataParser::extractBytes(uint64_t count) {
  return consume([count](platform::ByteReader& reader) -> std::optional<uint64_t> {
    if (!reader.canRead(count)) return std::nullopt;
    // Of a longer field the high bytes shift out: only the last 8 count.
    const size_t width = static_cast<size_t>(std::min<uint64_t>(count, 8));
    // For a count of 10, 2 bytes are skipped and the last 8 are read.
    reader.skip(static_cast<size_t>(count) - width);
    return reader.readUIntBE(width);
  });
}

std::optional<std::string> ZVDataParser::extractString(uint64_t count) {
  // Doesn't go through consume(), which would leave the position unmoved for invalid UTF-8.
  auto reader = this->reader();
  if (!reader || !reader->canRead(count)) return std::nullopt;
  auto text = reader->readString(static_cast<size_t>(count));
  // Consumed even when it is not text.
  pos_ = reader->position();
  if (!platform::isValidUTF8(*text)) return std::nullopt;
  return text;
}
