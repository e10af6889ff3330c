/*
 * Both reads go through readBytes, which checks the bounds and moves the position, so short input
 * returns none and consumes nothing.
 */
#include "platform/foundation/ByteReader.h"

namespace platform {

std::optional<std::string> ByteReader::readString(size_t count) {
  const auto bytes = readBytes(count);
  if (!bytes) return std::nullopt;
  return stringFromBytes(*bytes);
}

// The new reader starts at position 0 of its slice, and this one is already past the whole slice,
// however much of it gets parsed.
std::optional<ByteReader> ByteReader::readSubReader(size_t count) {
  const auto bytes = readBytes(count);
  if (!bytes) return std::nullopt;
  return ByteReader(*bytes);
}

}  // namespace platform
