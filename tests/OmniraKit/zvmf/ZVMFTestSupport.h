#pragma once
// Hand-built ZVMF payloads for the telemetry tests: big-endian values, items, nests, compressed
// items coded bit by bit, and a payload held in a heap block of exactly its size, so that the
// sanitizer sees any read past its end.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OmniraKit/zvmf/ZVMFDecompress.h"
#include "OmniraKit/zvmf/ZVMFParser.h"

namespace zvmftest {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t key(std::string_view k) { return ZVMF_MakeKey(k[0], k[1], k[2], k[3]); }

inline Bytes be16(uint16_t v) { return {uint8_t(v >> 8), uint8_t(v)}; }
inline Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
inline Bytes be64(uint64_t v) {
  Bytes out = be32(uint32_t(v >> 32));
  const Bytes low = be32(uint32_t(v));
  out.insert(out.end(), low.begin(), low.end());
  return out;
}
inline Bytes bef(float v) { return be32(std::bit_cast<uint32_t>(v)); }
inline Bytes bed(double v) { return be64(std::bit_cast<uint64_t>(v)); }
inline Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes be16s(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) {
    const Bytes b = be16(uint16_t(v));
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// An item: key, type, structure size, repeat, data, zero bytes up to the next word.
inline Bytes item(std::string_view k, char type, uint8_t structSize, uint16_t repeat, Bytes data) {
  Bytes out(k.begin(), k.begin() + 4);
  out.push_back(uint8_t(type));
  out.push_back(structSize);
  const Bytes r = be16(repeat);
  out.insert(out.end(), r.begin(), r.end());
  out.insert(out.end(), data.begin(), data.end());
  while (out.size() % 4) out.push_back(0);
  return out;
}

// An item whose data is `data`, one sample of `structSize` bytes per `structSize` bytes of it.
inline Bytes samples(std::string_view k, char type, uint8_t structSize, Bytes data) {
  const auto repeat = uint16_t(data.size() / structSize);
  return item(k, type, structSize, repeat, std::move(data));
}

inline Bytes nest(std::string_view k, std::initializer_list<Bytes> children) {
  Bytes data = cat(children);
  const auto words = uint16_t(data.size() / 4);
  return item(k, 0, 4, words, std::move(data));
}
inline Bytes device(std::initializer_list<Bytes> children) { return nest("DEVC", children); }
inline Bytes stream(std::initializer_list<Bytes> children) { return nest("STRM", children); }

// A device with an identifier, a name and `streams`.
inline Bytes cameraDevice(std::initializer_list<Bytes> streams, std::string_view name = "Cam1") {
  Bytes children = cat({item("DVID", 'L', 4, 1, be32(1)), item("DVNM", 'c', 1, uint16_t(name.size()), text(name))});
  for (const Bytes& s : streams) children = cat({children, s});
  return item("DEVC", 0, 4, uint16_t(children.size() / 4), children);
}

// A photo: start of image, APP1, the APP6 segment holding `payload`, end of image.
inline Bytes photo(const Bytes& payload, std::optional<uint16_t> app6Length = std::nullopt) {
  const uint16_t length = app6Length.value_or(uint16_t(8 + payload.size()));
  return cat({Bytes{0xFF, 0xD8, 0xFF, 0xE1}, be16(6), text("Exif"), Bytes{0xFF, 0xE6}, be16(length),
              text("ZVMF"), Bytes{0, 0}, payload, Bytes{0xFF, 0xD9}});
}

// A payload in a heap block of exactly its size.
class Payload {
 public:
  explicit Payload(const Bytes& bytes) : size_(bytes.size()), data_(new uint8_t[bytes.size() ? bytes.size() : 1]) {
    if (!bytes.empty()) std::memcpy(data_.get(), bytes.data(), bytes.size());
  }
  const uint32_t* words() const { return reinterpret_cast<const uint32_t*>(data_.get()); }
  int32_t size() const { return int32_t(size_); }

 private:
  size_t size_;
  std::unique_ptr<uint8_t[]> data_;
};

// The first data word of the current item, big-endian.
inline uint32_t dataWord(const ZVMF_PARSER_STATE* state) {
  const auto* p = reinterpret_cast<const uint8_t*>(ZVMF_RawData(state));
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// A parser state bound to a payload; releases the codebook the state built.
class Parsed {
 public:
  explicit Parsed(const Bytes& bytes) : payload_(bytes) {
    std::memset(&state_, 0, sizeof(state_));
    EXPECT_EQ(ZVMF_Init(&state_, payload_.words(), payload_.size()), uint32_t{ZVMF_RESULT_OK});
  }
  ~Parsed() {
    if (state_.codebook) ZVMF_FreeCodebook(state_.codebook);
  }
  Parsed(const Parsed&) = delete;
  Parsed& operator=(const Parsed&) = delete;

  ZVMF_PARSER_STATE* state() { return &state_; }
  ZVMF_PARSER_STATE* operator->() { return &state_; }
  // Steps to the item with `k`, at any depth.
  void find(std::string_view k) {
    ASSERT_EQ(ZVMF_FindNext(&state_, key(k), ZVMF_DESCEND), uint32_t{ZVMF_RESULT_OK}) << k;
  }

 private:
  Payload payload_;
  ZVMF_PARSER_STATE state_;
};

// Bits most significant first, padded with zeros to whole 16-bit words.
class BitWriter {
 public:
  BitWriter& put(std::string_view bits) {
    for (char c : bits)
      if (c == '0' || c == '1') bits_.push_back(c == '1');
    return *this;
  }
  BitWriter& value(uint32_t v, int width) {
    for (int i = width - 1; i >= 0; --i) bits_.push_back((v >> i) & 1);
    return *this;
  }
  Bytes words() const {
    Bytes out((bits_.size() + 15) / 16 * 2, 0);
    for (size_t i = 0; i < bits_.size(); ++i)
      if (bits_[i]) out[i / 8] |= uint8_t(0x80 >> (i % 8));
    return out;
  }

 private:
  std::vector<bool> bits_;
};

inline constexpr std::string_view kEscape = "1110001111000100";
inline constexpr std::string_view kEnd = "1110001111000101";

struct Channel {
  uint16_t quantizer;
  std::string bits;  // the codes, the end code included
};

// A compressed item: the inner header, the first sample, then per channel its quantizer (1 byte
// for 8-bit channels, else 2) and its bit stream from the next even offset.
inline Bytes compressed(std::string_view k, char type, uint8_t structSize, uint16_t repeat,
                        const Bytes& first, const std::vector<Channel>& channels) {
  const bool narrow = ZVMF_SizeofType(type) == 1;
  Bytes body = {uint8_t(type), structSize};
  const Bytes r = be16(repeat);
  body.insert(body.end(), r.begin(), r.end());
  Bytes coded = first;
  for (const Channel& c : channels) {
    if (narrow) {
      coded.push_back(uint8_t(c.quantizer));
    } else {
      const Bytes q = be16(c.quantizer);
      coded.insert(coded.end(), q.begin(), q.end());
    }
    if (coded.size() % 2) coded.push_back(0);
    const Bytes stream = BitWriter().put(c.bits).words();
    coded.insert(coded.end(), stream.begin(), stream.end());
  }
  body.insert(body.end(), coded.begin(), coded.end());
  return item(k, '#', 1, uint16_t(body.size()), body);
}

}  // namespace zvmftest
