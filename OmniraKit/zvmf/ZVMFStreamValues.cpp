/*
 * Looks up side items of a stream on copies of the parser state, so the caller's position never
 * moves. Most reads go through one backward search within the nest and then decode the bytes
 * found, either directly as big-endian or through the extraction code. The search for the smallest
 * timestamp instead rewinds its copy and scans the whole payload.
 */
#include "OmniraKit/zvmf/ZVMFStreamValues.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "OmniraKit/zvmf/ZVMFDecompress.h"
#include "OmniraKit/zvmf/ZVMFFourCC.h"
#include "OmniraKit/zvmf/ZVMFItem.h"
#include "OmniraKit/zvmf/ZVMFValues.h"

namespace ZVMFStreamValues {
namespace {

// A copy of the state on the nearest earlier `key` item of the same nest.
std::optional<ZVMF_PARSER_STATE> findEarlier(const ZVMF_PARSER_STATE* state, uint32_t key) {
  if (!state) return std::nullopt;
  ZVMF_PARSER_STATE copy = *state;
  if (ZVMF_FindPrev(&copy, key, ZVMF_THIS_LEVEL) != ZVMF_RESULT_OK) return std::nullopt;
  return copy;
}

}  // namespace

std::optional<uint64_t> raw(const ZVMF_PARSER_STATE* state, uint32_t key, uint32_t bytes) {
  auto found = findEarlier(state, key);
  // More than 8 bytes would not fit the 64-bit result.
  if (!found || bytes == 0 || bytes > 8) return std::nullopt;
  const auto item = ZVMFItem::current(&*found);
  if (!item || item->dataBytes() < bytes) return std::nullopt;
  const auto data = ZVMFItem::payload(&*found).bytesAt(item->dataOffset(), bytes);
  if (!data) return std::nullopt;
  uint64_t value = 0;
  // Bytes 00 00 01 2C become 300.
  for (uint8_t b : *data) value = value << 8 | b;
  return value;
}

std::optional<uint64_t> formatted(const ZVMF_PARSER_STATE* state, uint32_t key, uint32_t bytes) {
  auto found = findEarlier(state, key);
  if (!found) return std::nullopt;
  uint8_t sample[ZVMF_SCALE_CAPACITY] = {};
  // The size test comes first, so a structure larger than the local buffer is never extracted.
  const bool read = ZVMF_StructSize(&*found) <= sizeof sample &&
                    ZVMF_FormattedData(&*found, sample, sizeof sample, 0, 1) == ZVMF_RESULT_OK;
  // A compressed item builds a codebook on the copy; the caller's state never sees it, so it goes
  // with the copy.
  if (found->codebook != state->codebook) ZVMF_FreeCodebook(found->codebook);
  if (!read) return std::nullopt;
  uint64_t value = 0;
  // On a little-endian host a shorter sample still reads as its number, zero-extended, because
  // value starts at 0. A negative sample is therefore not sign-extended.
  std::memcpy(&value, sample, std::min<uint32_t>(bytes, 8));
  return value;
}

float timeOffset(const ZVMF_PARSER_STATE* state) {
  const auto bits = raw(state, ZVMF_MakeKey('T', 'I', 'M', 'O'), 4);
  // Reinterprets the bits rather than converting the number: 0x3F800000 is 1.0.
  return bits ? std::bit_cast<float>(static_cast<uint32_t>(*bits)) : 0.0f;
}

std::optional<std::string> typeText(const ZVMF_PARSER_STATE* state, uint32_t capacity) {
  auto found = findEarlier(state, ZVMF_MakeKey('T', 'Y', 'P', 'E'));
  if (!found) return std::nullopt;
  const auto item = ZVMFItem::current(&*found);
  if (!item) return std::nullopt;
  const auto data = ZVMFItem::payload(&*found).bytesAt(item->dataOffset(), item->dataBytes());
  if (!data) return std::nullopt;
  std::string text;
  for (uint8_t c : *data) {
    // Stops at zero padding, or at the capacity when the text has no terminator.
    if (c == 0 || text.size() >= capacity) break;
    text.push_back(static_cast<char>(c));
  }
  return text;
}

std::optional<uint64_t> smallestSTMP(const ZVMF_PARSER_STATE* state) {
  if (!state) return std::nullopt;
  ZVMF_PARSER_STATE walk = *state;
  // Rewinding also brings in timestamps that lie before the caller's item.
  ZVMF_ResetState(&walk);
  std::optional<uint64_t> smallest;
  const uint32_t stmp = ZVMF_MakeKey('S', 'T', 'M', 'P');
  // Each find moves forward; the bound only guards against a parser that would not.
  for (uint32_t guard = 0; guard <= walk.bufferWords; ++guard) {
    if (ZVMF_FindNext(&walk, stmp, ZVMF_DESCEND) != ZVMF_RESULT_OK) break;
    const auto item = ZVMFItem::current(&walk);
    // An item too short for a 64-bit timestamp is skipped, not taken as the end.
    if (!item || item->dataBytes() < 8) continue;
    const auto value = ZVMFItem::payload(&walk).u64BEAt(item->dataOffset());
    if (value && (!smallest || *value < *smallest)) smallest = value;
  }
  return smallest;
}

}  // namespace ZVMFStreamValues
