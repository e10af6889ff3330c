/*
 * Appends fields to one growing vector, each write returning the writer so that calls chain. The
 * fixed-width integer writes above one byte all end in the two loops here, which differ only in
 * the order they take bytes from byteAt.
 */
#include "platform/foundation/ByteWriter.h"

namespace platform {

namespace {

// Byte `index` of `value`, counted from the lowest; zero beyond the eighth.
uint8_t byteAt(uint64_t value, size_t index) { return index < 8 ? static_cast<uint8_t>(value >> (8 * index)) : 0; }

}  // namespace

ByteWriter& ByteWriter::writeU8(uint8_t value) {
  bytes_.push_back(value);
  return *this;
}

// Writing 0x1234 with a count of 3 takes bytes 2, 1 and 0, giving 00 12 34. With a count of 1 it
// gives 34.
ByteWriter& ByteWriter::writeUIntBE(uint64_t value, size_t count) {
  for (size_t i = count; i > 0; --i) bytes_.push_back(byteAt(value, i - 1));
  return *this;
}

// The same 0x1234 with a count of 3 gives 34 12 00, the padding coming last.
ByteWriter& ByteWriter::writeUIntLE(uint64_t value, size_t count) {
  for (size_t i = 0; i < count; ++i) bytes_.push_back(byteAt(value, i));
  return *this;
}

ByteWriter& ByteWriter::writeBytes(ByteView bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

ByteWriter& ByteWriter::writeString(std::string_view text) {
  bytes_.insert(bytes_.end(), text.begin(), text.end());
  return *this;
}

}  // namespace platform
