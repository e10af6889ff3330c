#pragma once
// Appends big-endian fields to a byte vector: the one writer under every serialiser of this
// library, so that sizes computed up front and bytes written agree.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace ZelvoMetadata {

class ByteSpanWriter {
 public:
  explicit ByteSpanWriter(std::vector<uint8_t>& out) : out_(out) {}

  void writeU8(uint8_t v) { out_.push_back(v); }
  void writeU16(uint16_t v) { writeBigEndian(v, 2); }
  void writeU24(uint32_t v) { writeBigEndian(v, 3); }
  void writeU32(uint32_t v) { writeBigEndian(v, 4); }
  void writeU64(uint64_t v) { writeBigEndian(v, 8); }
  void writeBytes(std::span<const uint8_t> bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
  void writeZeros(uint64_t count) { out_.insert(out_.end(), count, 0); }
  uint64_t size() const { return out_.size(); }

 private:
  void writeBigEndian(uint64_t v, unsigned count) {
    for (unsigned i = count; i-- > 0;) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }

  std::vector<uint8_t>& out_;
};

}  // namespace ZelvoMetadata
