/*
 * Recovers the original type, structure size and repeat of a compressed item from the four bytes
 * that open its data, keeping the outer key and position.
 */
#include "OmniraKit/zvmf/ZVMFItem.h"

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
