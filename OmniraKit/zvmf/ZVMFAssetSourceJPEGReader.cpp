/*
 * Finds telemetry in a JPEG by hopping from one marker segment to the next until an APP6 segment
 * turns up. The path entry point loads the whole file and hands the bytes to the in-memory one,
 * which copies what follows the identifier into word storage. A non-zero payloadSize_ marks a
 * finished parse, so later calls return 0 without looking at their input.
 */
#include "OmniraKit/zvmf/ZVMFAssetSourceJPEGReader.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "OmniraKit/zvmf/ZVMFBytes.h"
#include "OmniraKit/zvmf/ZVMFLibTypes.h"

uint32_t ZVMFAssetSourceJPEGReader::ParseJPEG(const std::string& path) {
  if (payloadSize_) return 0;
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return 2;
  const long size = std::ftell(file.get());
  if (size <= 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return 2;
  std::vector<uint8_t> bytes;
  try {
    bytes.assign(static_cast<size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    return 2;
  }
  const size_t read = std::fread(bytes.data(), 1, bytes.size(), file.get());
  file.reset();
  // Passes the count actually read, so a short read ends the walk at the last byte received.
  return ParseJPEGBytes(bytes.data(), read);
}

uint32_t ZVMFAssetSourceJPEGReader::ParseJPEGBytes(const uint8_t* data, size_t size) {
  if (payloadSize_) return 0;
  const ZVMFBytes file(data, size);
  if (size < 3 || file.u8At(0) != 0xFF || file.u8At(1) != 0xD8) return 2;
  uint64_t p = 2;
  while (true) {
    if (p + 2 > size || file.u8At(p) != 0xFF) return 2;
    const uint8_t marker = *file.u8At(p + 1);
    uint64_t segment = p;
    if (marker == 0xDA) {
      // The entropy-coded data ends at the first FF that is not a stuffed zero.
      segment = size;
      // With no marker left, segment stays at size, the length read below fails and the call
      // returns 2.
      for (uint64_t q = p + 3; q + 1 < size; ++q) {
        if (file.u8At(q) == 0xFF && file.u8At(q + 1) != 0) {
          segment = q;
          break;
        }
      }
    }
    const auto length = file.u16BEAt(segment + 2);
    if (!length) return 2;
    if (marker == 0xE6) {
      // Two marker bytes, two length bytes and a six-byte identifier before the telemetry; a
      // length that cannot hold the identifier or runs past the file is refused.
      if (*length < 8) return 2;
      const auto payload = file.bytesAt(segment + 10, *length - 8u);
      if (!payload) return 2;
      try {
        // Rounds up to whole words: 13 bytes take 4 words, the last 3 bytes staying zero.
        payload_.assign((payload->size() + 3) / 4, 0);
      } catch (const std::bad_alloc&) {
        return 2;
      }
      if (!payload->empty()) std::memcpy(payload_.data(), payload->data(), payload->size());
      payloadSize_ = static_cast<uint32_t>(payload->size());
      // A length of exactly 8 succeeds with nothing stored, and GetPayload then gives null.
      if (payloadSize_ == 0) payload_.clear();
      return 0;
    }
    // The length counts its own two bytes but not the marker: from p = 2 a length of 16 leads to
    // 20.
    const uint64_t next = segment + 2 + *length;
    if (next > size) return 2;
    p = next;
  }
}

uint32_t ZVMFAssetSourceJPEGReader::GetPayloadTime(uint32_t, double* start, double* end) const {
  if (start) *start = kZVMFUntimed;
  if (end) *end = 0.0;
  return 1;
}

double ZVMFAssetSourceJPEGReader::GetSampleRate(uint32_t, double* first, double* last) const {
  if (first) *first = 0.0;
  if (last) *last = 0.0;
  return 1.0;
}
