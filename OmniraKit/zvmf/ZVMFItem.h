// One KLV item of a payload as the parser and the extraction operations see it: its header, where
// its data lies and how many words it takes. All bounds of the telemetry library are decided
// here, over the payload's bytes, so that no operation reads past the payload's end.
#pragma once

#include <cstdint>
#include <optional>

#include "OmniraKit/zvmf/ZVMFBytes.h"
#include "OmniraKit/zvmf/ZVMFParser.h"

struct ZVMFItem {
  uint32_t position = 0;  // word index of the key
  uint32_t key = 0;       // first character lowest
  uint8_t type = 0;
  uint8_t structSize = 0;
  uint16_t repeat = 0;

  uint32_t dataBytes() const { return uint32_t{structSize} * repeat; }
  uint32_t words() const { return 2 + (dataBytes() + 3) / 4; }
  uint64_t dataOffset() const { return (uint64_t{position} + 2) * 4; }

  // The payload's bytes (empty for a state without a buffer). Inline with the two below: every
  // step of the parser reads a header or two.
  static ZVMFBytes payload(const ZVMF_PARSER_STATE* state) {
    if (!state || !state->buffer) return ZVMFBytes();
    return ZVMFBytes(state->buffer, state->bufferBytes);
  }
  // Whether the key word at `position` lies wholly inside the payload.
  static bool keyInside(const ZVMF_PARSER_STATE* state, uint32_t position) {
    return payload(state).fits(uint64_t{position} * 4, 4);
  }
  // The item whose header starts at `position`, when the whole header lies inside the payload.
  static std::optional<ZVMFItem> at(const ZVMF_PARSER_STATE* state, uint32_t position) {
    auto header = payload(state).readerAt(uint64_t{position} * 4, 8);
    if (!header) return std::nullopt;
    ZVMFItem item;
    item.position = position;
    item.key = *header->readU32LE();
    item.type = *header->readU8();
    item.structSize = *header->readU8();
    item.repeat = *header->readU16BE();
    return item;
  }
  static std::optional<ZVMFItem> current(const ZVMF_PARSER_STATE* state) {
    return state ? at(state, state->position) : std::nullopt;
  }
  // The header of a compressed item's data as it was before compression, when it lies inside the
  // item and the payload; the item itself for every other type.
  static std::optional<ZVMFItem> effective(const ZVMF_PARSER_STATE* state);

  // Words left in the current level from the current position: the nest's count, or what is left
  // of the payload at the top level; 0 for a used-up nest above the top level.
  static uint32_t levelLimit(const ZVMF_PARSER_STATE* state) {
    if (state->nestLevel > ZVMF_NEST_LIMIT) return 0;
    const uint32_t remaining = state->levelRemaining[state->nestLevel];
    if (remaining) return remaining;
    if (state->nestLevel == 0 && state->position < state->bufferWords) return state->bufferWords - state->position;
    return 0;
  }
  // Whether the item fits in `limit` words and, unless it is a nest, its data in the payload. A
  // nest's padding may lie past a payload whose length is not a whole number of words.
  bool fitsIn(uint32_t limit, const ZVMFBytes& payload) const {
    return words() <= limit && (type == 0 || payload.fits(dataOffset(), dataBytes()));
  }
  // The same for the current level: the test for stepping over the item.
  bool fits(const ZVMF_PARSER_STATE* state) const { return fitsIn(levelLimit(state), payload(state)); }
  // Whether it fits and all of its data lies inside the payload: the test for reading it.
  bool readable(const ZVMF_PARSER_STATE* state) const {
    return fits(state) && payload(state).fits(dataOffset(), dataBytes());
  }
};
