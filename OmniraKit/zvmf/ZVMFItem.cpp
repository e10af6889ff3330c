#include "OmniraKit/zvmf/ZVMFItem.h"

ZVMFBytes ZVMFItem::payload(const ZVMF_PARSER_STATE* state) {
  if (!state || !state->buffer) return ZVMFBytes();
  return ZVMFBytes(state->buffer, state->bufferBytes);
}

bool ZVMFItem::keyInside(const ZVMF_PARSER_STATE* state, uint32_t position) {
  return payload(state).fits(uint64_t{position} * 4, 4);
}

std::optional<ZVMFItem> ZVMFItem::at(const ZVMF_PARSER_STATE* state, uint32_t position) {
  const ZVMFBytes bytes = payload(state);
  const uint64_t offset = uint64_t{position} * 4;
  if (!bytes.fits(offset, 8)) return std::nullopt;
  ZVMFItem item;
  item.position = position;
  item.key = *bytes.u32LEAt(offset);
  item.type = *bytes.u8At(offset + 4);
  item.structSize = *bytes.u8At(offset + 5);
  item.repeat = *bytes.u16BEAt(offset + 6);
  return item;
}

std::optional<ZVMFItem> ZVMFItem::effective(const ZVMF_PARSER_STATE* state) {
  auto item = current(state);
  if (!item || item->type != '#' || item->dataBytes() < 4) return item;
  const ZVMFBytes bytes = payload(state);
  if (!bytes.fits(item->dataOffset(), 4)) return item;
  ZVMFItem inner = *item;
  inner.type = *bytes.u8At(item->dataOffset());
  inner.structSize = *bytes.u8At(item->dataOffset() + 1);
  inner.repeat = *bytes.u16BEAt(item->dataOffset() + 2);
  return inner;
}

uint32_t ZVMFItem::levelLimit(const ZVMF_PARSER_STATE* state) {
  if (state->nestLevel > ZVMF_NEST_LIMIT) return 0;
  const uint32_t remaining = state->levelRemaining[state->nestLevel];
  if (remaining) return remaining;
  if (state->nestLevel == 0 && state->position < state->bufferWords)
    return state->bufferWords - state->position;
  return 0;
}
