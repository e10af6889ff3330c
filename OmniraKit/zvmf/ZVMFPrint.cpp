/*
 * Writes the item under a parser state as one indented entry on standard output, without moving
 * the state. PrintZVMF prints the header and passes the data to printfData, which shortens long
 * runs. For a '?' item it first looks up and expands the type description, then prints the
 * structure element by element.
 */
#include "OmniraKit/zvmf/ZVMFPrint.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "OmniraKit/zvmf/ZVMFItem.h"
#include "OmniraKit/zvmf/ZVMFStreamValues.h"
#include "OmniraKit/zvmf/ZVMFValues.h"

namespace {

// Builds the value from the first byte down, independent of the host's byte order: 01 02 gives
// 258. Up to 8 bytes fit.
uint64_t be(const uint8_t* p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

void printable(uint8_t c) { std::putchar(c >= 0x20 && c < 0x7f ? c : '.'); }

}  // namespace

void printfData(uint32_t type, uint32_t n, uint32_t repeat, const uint8_t* data, uint32_t available) {
  if (!data || n == 0) return;
  if (type == 'c') {
    // Text is treated as one run across all repeats, cut at 255 bytes or at the readable data,
    // whichever is shorter.
    const uint32_t total = std::min<uint64_t>({uint64_t{n} * repeat, 255, available});
    std::putchar('"');
    for (uint32_t i = 0; i < total; ++i)
      if (data[i]) printable(data[i]);
    std::putchar('"');
    return;
  }
  const uint32_t element = type == 'U' ? 16 : type == 'F' ? 4 : ZVMF_SizeofType(char(type));
  if (element == 0) return;
  const uint32_t perStruct = std::max<uint32_t>(1, n / element);
  // Single values show up to six and wider structures up to three once there are four or more: 200
  // triples print 3, 200 single values print 6, and 3 triples print in full.
  uint32_t written = std::min<uint32_t>(repeat, 6);
  if (repeat >= 4 && perStruct >= 2) written = 3;
  for (uint32_t s = 0; s < written; ++s) {
    // A structure is printed only if it lies wholly in the readable bytes: with 12-byte structures
    // and 30 bytes, the third is left out.
    if (uint64_t{s + 1} * n > available) break;
    if (s) std::putchar(' ');
    for (uint32_t e = 0; e < perStruct; ++e) {
      const uint8_t* p = data + uint64_t{s} * n + e * element;
      switch (type) {
        case 'B': std::printf("%d,", int(p[0])); break;
        case 'b': std::printf("%d,", int(int8_t(p[0]))); break;
        case 'G': std::printf("%02X", unsigned(p[0])); break;
        case 'F': for (int i = 0; i < 4; ++i) printable(p[i]); std::putchar(','); break;
        case 'S': std::printf("%d,", int(uint16_t(be(p, 2)))); break;
        case 's': std::printf("%d,", int(int16_t(be(p, 2)))); break;
        case 'L': case 'l': std::printf("%d,", int32_t(be(p, 4))); break;
        case 'J': std::printf("%llu,", static_cast<unsigned long long>(be(p, 8))); break;
        case 'j': std::printf("%lld,", static_cast<long long>(be(p, 8))); break;
        case 'f': std::printf("%.3f,", double(std::bit_cast<float>(uint32_t(be(p, 4))))); break;
        case 'd': std::printf("%.3f,", std::bit_cast<double>(be(p, 8))); break;
        // Fixed point with 16 fraction bits: a raw 98304 prints as 1.500. 'Q' below does the same
        // with 32 whole and 32 fraction bits.
        case 'q': std::printf("%.3f,", int32_t(be(p, 4)) / 65536.0); break;
        case 'Q': std::printf("%.3f,", double(be(p, 4)) + double(be(p + 4, 4)) / 4294967296.0); break;
        case 'U': std::putchar('"'); for (int i = 0; i < 16 && p[i]; ++i) printable(p[i]); std::printf("\","); break;
        default: break;
      }
    }
  }
  if (written < repeat) std::printf("...");
}

// Uses the stored header, not the effective one, so a compressed item appears with type '#'.
void PrintZVMF(const ZVMF_PARSER_STATE* state) {
  if (!state) return;
  const auto item = ZVMFItem::current(state);
  if (!item) return;
  const uint32_t key = item->key;
  const uint32_t level = ZVMF_NestLevel(state);
  // A device nest shares level 0 with its children, so it is drawn one step further out: depth -1
  // gives it no indent, while its children get one.
  const int depth = key == ZVMF_MakeKey('D', 'E', 'V', 'C') ? int(level) - 1 : int(level);
  if (depth >= 0 && depth <= 8)
    for (int i = 0; i <= depth; ++i) std::printf("  ");
  const char k[4] = {char(key), char(key >> 8), char(key >> 16), char(key >> 24)};
  for (char c : k) printable(uint8_t(c));
  const uint32_t type = item->type;
  if (type == 0) {
    std::printf(" nest size %d ", int(item->dataBytes()));
  } else if (item->structSize == 1 || (type != '?' && item->repeat == 1)) {
    std::printf(" type '%c' size %d ", char(type), int(item->dataBytes()));
  } else {
    std::printf(" type '%c' samplesize %d repeat %d ", char(type), int(item->structSize), int(item->repeat));
  }
  // Empty when the data does not lie wholly inside the payload; the line then ends after the
  // header.
  const auto data = ZVMFItem::payload(state).bytesAt(item->dataOffset(), item->dataBytes());
  if (type != 0 && item->repeat > 0 && data) {
    std::printf("data: ");
    if (type != '?') {
      printfData(type, item->structSize, item->repeat, data->data(), uint32_t(data->size()));
    } else if (const auto description = ZVMFStreamValues::typeText(state, 255); !description) {
      // The description must add up to the header's structure size before it is used, since
      // otherwise the elements would be read at wrong offsets.
      std::printf("unknown formatting");
    } else if (ZVMF_SizeOfComplexTYPE(description->data(), uint32_t(description->size())) != item->structSize) {
      std::printf("error: found structure of %d bytes reported as %d bytes",
                  int(ZVMF_SizeOfComplexTYPE(description->data(), uint32_t(description->size()))), int(item->structSize));
    } else {
      char expanded[ZVMF_TYPE_CAPACITY];
      // Goes in as the size of the buffer and serves after the call as the number of expanded
      // types, which bounds the element loop.
      uint32_t capacity = sizeof expanded;
      if (ZVMF_ExpandComplexTYPE(description->data(), uint32_t(description->size()), expanded, &capacity) == ZVMF_RESULT_OK) {
        const uint32_t written = std::min<uint32_t>(item->repeat, 3);
        const uint8_t* p = data->data();
        const uint8_t* end = p + data->size();
        for (uint32_t s = 0; s < written; ++s) {
          if (written >= 2) {
            std::printf("\n  ");
            if (depth >= 0 && depth <= 8)
              for (int i = 0; i <= depth; ++i) std::printf("  ");
          }
          for (uint32_t c = 0; c < capacity; ++c) {
            const uint32_t size = ZVMF_SizeofType(expanded[c]);
            printfData(uint8_t(expanded[c]), size, 1, p, uint32_t(end - p));
            // The step is clamped to the data's end, so `end - p` cannot go negative and turn into
            // a huge unsigned length in the next call.
            p += std::min<size_t>(size, size_t(end - p));
          }
        }
        if (written >= 2) std::printf("...");
      }
    }
  }
  std::printf("\n");
}
