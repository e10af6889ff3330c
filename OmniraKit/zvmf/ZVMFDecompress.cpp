#include "OmniraKit/zvmf/ZVMFDecompress.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "OmniraKit/zvmf/ZVMFItem.h"

// One codebook entry: what a 16-bit window of the bit stream, read from its most significant bit,
// stands for.
struct ZVMF_CODEBOOK_ENTRY {
  int16_t magnitude;     // the signed magnitude that follows the zero deltas
  int8_t command;        // ordinary, end, escape or invalid
  uint8_t zeros;         // zero deltas first, at most 134 (a 128-run code and six 0 bits)
  uint8_t hasMagnitude;  // 0 or 1
  uint8_t bits;          // bits the entry consumes
};
static_assert(sizeof(ZVMF_CODEBOOK_ENTRY) == 6);

struct ZVMF_CODEBOOK {
  ZVMF_CODEBOOK_ENTRY entries[65536];
};

namespace {

enum : int8_t { kOrdinary = 0, kEnd = 1, kEscape = 2, kInvalid = -1 };

constexpr uint16_t kEscapeCode = 0xE3C4;
constexpr uint16_t kEndCode = 0xE3C5;

// The stored code tables: an entry count, then entries of code length in bits, code bits
// (right-aligned), count of values and magnitude.
struct ZVMFCodeEntry {
  uint16_t length;
  uint16_t bits;
  uint16_t count;
  uint16_t magnitude;
};

template <size_t N>
struct ZVMFCodeTable {
  uint32_t count;
  ZVMFCodeEntry entries[N];
};

constexpr ZVMFCodeEntry code(std::string_view bits, uint16_t count, uint16_t magnitude) {
  uint16_t value = 0;
  for (char c : bits) value = static_cast<uint16_t>(value << 1 | (c == '1'));
  return {static_cast<uint16_t>(bits.size()), value, count, magnitude};
}

// Runs of zero deltas.
constexpr ZVMFCodeTable<4> enczerorunstable = {
    4,
    {code("1111110", 16, 0), code("11111110", 32, 0), code("111111111", 64, 0),
     code("1111111101", 128, 0)}};

// Magnitudes, each followed by a sign bit. Magnitude 0 is in the table but never looked up: single
// 0 bits are counted as zero deltas.
constexpr ZVMFCodeTable<39> enchuftable = {
    39,
    {code("0", 1, 0),
     code("10", 1, 1),
     code("1100", 1, 2),
     code("11011", 1, 3),
     code("11101", 1, 4),
     code("110100", 1, 5),
     code("110101", 1, 6),
     code("111110", 1, 7),
     code("1110000", 1, 8),
     code("1110011", 1, 9),
     code("1111000", 1, 10),
     code("1111001", 1, 11),
     code("1111011", 1, 12),
     code("11100100", 1, 13),
     code("11100101", 1, 14),
     code("11110100", 1, 15),
     code("111000101", 1, 16),
     code("111000110", 1, 17),
     code("111101010", 1, 18),
     code("1110001000", 1, 19),
     code("1110001110", 1, 20),
     code("1111010110", 1, 21),
     code("1111111100", 1, 22),
     code("11100010010", 1, 23),
     code("11100011111", 1, 24),
     code("11110101110", 1, 25),
     code("111000100111", 1, 26),
     code("111000111101", 1, 27),
     code("111101011111", 1, 28),
     code("1110001001101", 1, 29),
     code("1110001111001", 1, 30),
     code("1111010111101", 1, 31),
     code("11100010011000", 1, 32),
     code("11100011110000", 1, 33),
     code("11110101111000", 1, 34),
     code("11110101111001", 1, 35),
     code("111000100110010", 1, 36),
     code("111000100110011", 1, 37),
     code("111000111100011", 1, 38)}};

// The `length` bits of `window` that start `used` bits from its top.
uint32_t bitsAt(uint32_t window, uint32_t used, uint32_t length) {
  return (window >> (16 - used - length)) & ((1u << length) - 1);
}

ZVMF_CODEBOOK_ENTRY entryFor(uint32_t window) {
  ZVMF_CODEBOOK_ENTRY entry{};
  if (window == kEscapeCode || window == kEndCode) {
    entry.command = window == kEscapeCode ? kEscape : kEnd;
    entry.bits = 16;
    return entry;
  }
  uint32_t used = 0;
  uint32_t zeros = 0;
  for (uint32_t i = enczerorunstable.count; i-- > 0;) {
    const ZVMFCodeEntry& run = enczerorunstable.entries[i];
    if (bitsAt(window, 0, run.length) == run.bits) {
      zeros += run.count;
      used += run.length;
      break;
    }
  }
  while (used < 16 && bitsAt(window, used, 1) == 0) {
    ++zeros;
    ++used;
  }
  for (uint32_t i = enchuftable.count; i-- > 1;) {
    const ZVMFCodeEntry& m = enchuftable.entries[i];
    // The sign bit must lie inside the window too.
    if (m.length < 16 - used && bitsAt(window, used, m.length) == m.bits) {
      const bool negative = bitsAt(window, used + m.length, 1) != 0;
      entry.magnitude = static_cast<int16_t>(negative ? -m.magnitude : m.magnitude);
      entry.hasMagnitude = 1;
      used += m.length + 1;
      break;
    }
  }
  if (used == 0) {
    entry.command = kInvalid;
    entry.bits = 16;
    return entry;
  }
  entry.command = kOrdinary;
  entry.zeros = static_cast<uint8_t>(zeros);
  entry.bits = static_cast<uint8_t>(used);
  return entry;
}

// A bit stream read most significant bit first, bounded by the item's data.
class BitStream {
 public:
  BitStream(const ZVMFBytes& data, uint64_t startByte) : data_(data), start_(startByte) {}

  // `count` (1 … 16) bits from the current position, without consuming them.
  bool peek(uint32_t count, uint32_t& value) const {
    const uint64_t first = start_ * 8 + bit_;
    const uint64_t byte = first / 8;
    const uint32_t shift = static_cast<uint32_t>(first % 8);
    const uint64_t needed = (shift + count + 7) / 8;
    const auto bytes = data_.bytesAt(byte, needed);
    if (!bytes) return false;
    uint32_t v = 0;
    for (uint8_t b : *bytes) v = v << 8 | b;
    v <<= 8 * (3 - needed);  // left-align in 24 bits
    value = (v >> (24 - shift - count)) & ((1u << count) - 1);
    return true;
  }
  void consume(uint32_t count) { bit_ += count; }
  uint64_t bit() const { return bit_; }

 private:
  ZVMFBytes data_;
  uint64_t start_;
  uint64_t bit_ = 0;
};

class ChannelWriter {
 public:
  ChannelWriter(uint8_t* output, uint32_t channels, uint32_t width)
      : out_(output), channels_(channels), width_(width) {}
  void write(uint32_t sample, uint32_t channel, uint32_t value) const {
    uint8_t* p = out_ + (uint64_t{sample} * channels_ + channel) * width_;
    if (width_ == 1) {
      p[0] = static_cast<uint8_t>(value);
    } else {
      p[0] = static_cast<uint8_t>(value >> 8);
      p[1] = static_cast<uint8_t>(value);
    }
  }

 private:
  uint8_t* out_;
  uint32_t channels_;
  uint32_t width_;
};

}  // namespace

uint32_t ZVMF_AllocCodebook(ZVMF_CODEBOOK** codebook) {
  if (!codebook) return ZVMF_RESULT_BAD_ARGUMENT;
  auto* book = static_cast<ZVMF_CODEBOOK*>(std::malloc(sizeof(ZVMF_CODEBOOK)));
  if (!book) return ZVMF_RESULT_BAD_ARGUMENT;
  for (uint32_t w = 0; w < 65536; ++w) book->entries[w] = entryFor(w);
  *codebook = book;
  return ZVMF_RESULT_OK;
}

uint32_t ZVMF_FreeCodebook(ZVMF_CODEBOOK* codebook) {
  if (!codebook) return ZVMF_RESULT_BAD_ARGUMENT;
  std::free(codebook);
  return ZVMF_RESULT_OK;
}

uint32_t ZVMF_DecompressedSize(const ZVMF_PARSER_STATE* state, uint32_t* size) {
  if (!state || !size) return ZVMF_RESULT_BAD_ARGUMENT;
  const auto item = ZVMFItem::effective(state);
  *size = item ? (item->dataBytes() + 3) & ~3u : 0;
  return ZVMF_RESULT_OK;
}

uint32_t ZVMF_Decompress(ZVMF_PARSER_STATE* state, void* output, uint32_t capacity) {
  if (!state || !output || capacity == 0) return ZVMF_RESULT_BAD_ARGUMENT;
  const auto item = ZVMFItem::current(state);
  if (!item || item->type != '#' || item->dataBytes() < 4 || !item->readable(state))
    return ZVMF_RESULT_BAD_ARGUMENT;
  if (!state->codebook && ZVMF_AllocCodebook(&state->codebook) != ZVMF_RESULT_OK)
    return ZVMF_RESULT_BAD_ARGUMENT;

  auto* out = static_cast<uint8_t*>(output);
  std::memset(out, 0, capacity);
  const ZVMFItem inner = *ZVMFItem::effective(state);
  const uint32_t structSize = inner.structSize;
  const uint32_t repeat = inner.repeat;
  // Channels of 8 bits for 1-byte elements, of 16 bits for 2-byte elements and for each half of
  // a 4-byte element; wider elements are not coded this way.
  const uint32_t elementSize = ZVMF_SizeofType(static_cast<char>(inner.type));
  if (elementSize != 1 && elementSize != 2 && elementSize != 4) return ZVMF_RESULT_BAD_ARGUMENT;
  if (structSize % elementSize != 0) return ZVMF_RESULT_BAD_ARGUMENT;
  const uint32_t width = elementSize == 1 ? 1 : 2;
  const uint32_t channels = structSize / width;
  if (capacity < inner.dataBytes()) return ZVMF_RESULT_BAD_ARGUMENT;
  if (repeat == 0 || structSize == 0) return ZVMF_RESULT_OK;

  // Offsets below count from the first sample, which follows the inner header.
  const auto stored = ZVMFItem::payload(state).bytesAt(item->dataOffset() + 4, item->dataBytes() - 4);
  if (!stored) return ZVMF_RESULT_BAD_ARGUMENT;
  const ZVMFBytes data(*stored);
  const auto first = data.bytesAt(0, structSize);
  if (!first) return ZVMF_RESULT_BAD_ARGUMENT;
  std::memcpy(out, first->data(), structSize);

  const ZVMFBytes sample0(*first);
  const ChannelWriter writer(out, channels, width);
  const uint32_t mask = width == 1 ? 0xFFu : 0xFFFFu;
  const ZVMF_CODEBOOK_ENTRY* book = state->codebook->entries;
  uint64_t quantizerAt = structSize;
  for (uint32_t channel = 0; channel < channels; ++channel) {
    uint32_t running =
        width == 1 ? *sample0.u8At(channel) : *sample0.u16BEAt(uint64_t{channel} * 2);
    const std::optional<uint32_t> quantizer =
        width == 1 ? std::optional<uint32_t>(data.u8At(quantizerAt))
                   : std::optional<uint32_t>(data.u16BEAt(quantizerAt));
    if (!quantizer) return ZVMF_RESULT_BAD_ARGUMENT;
    const uint64_t streamStart = (quantizerAt + width + 1) & ~uint64_t{1};
    BitStream stream(data, streamStart);
    uint32_t index = 1;
    for (bool ended = false; !ended;) {
      uint32_t window = 0;
      if (!stream.peek(16, window)) return ZVMF_RESULT_BAD_ARGUMENT;
      const ZVMF_CODEBOOK_ENTRY& entry = book[window];
      switch (entry.command) {
        case kOrdinary: {
          if (uint64_t{index} + entry.zeros >= repeat) return ZVMF_RESULT_BAD_ARGUMENT;
          const int64_t delta = int64_t{entry.hasMagnitude} * entry.magnitude * *quantizer;
          const uint32_t value = static_cast<uint32_t>(running + delta) & mask;
          // The zero-delta samples take the new value too, as stored files were coded.
          for (uint32_t k = index; k <= index + entry.zeros; ++k) writer.write(k, channel, value);
          index += entry.zeros + entry.hasMagnitude;
          running = value;
          stream.consume(entry.bits);
          break;
        }
        case kEscape: {
          stream.consume(16);
          uint32_t raw = 0;
          if (!stream.peek(width * 8, raw)) return ZVMF_RESULT_BAD_ARGUMENT;
          stream.consume(width * 8);
          if (index >= repeat) return ZVMF_RESULT_BAD_ARGUMENT;
          const int64_t delta = width == 1 ? int64_t{static_cast<int8_t>(raw)}
                                           : int64_t{static_cast<int16_t>(raw)};
          running = static_cast<uint32_t>(running + delta * *quantizer) & mask;
          writer.write(index, channel, running);
          ++index;
          break;
        }
        case kEnd:
          stream.consume(16);
          for (uint32_t k = index; k < repeat; ++k) writer.write(k, channel, running);
          ended = true;
          break;
        default:
          return ZVMF_RESULT_BAD_ARGUMENT;
      }
    }
    // The next quantizer starts at the 16-bit word after the one holding the end code's last bit.
    quantizerAt = streamStart + ((stream.bit() - 1) / 16 + 1) * 2;
  }
  return ZVMF_RESULT_OK;
}
