/*
 * Reads and writes the composition offset runs as a 32-bit count followed by 8 bytes for each run.
 */
#include "ZelvoMetadata/QuickTime/CompositionOffsetAtom.h"

namespace MovaraQuickTime64Atom {

void CompositionOffsetAtom::WriteFields(ByteWriter& out) const {
  out.writeU32BE(static_cast<uint32_t>(entries_.size()));
  for (const auto& e : entries_) {
    out.writeU32BE(e.count);
    out.writeU32BE(static_cast<uint32_t>(e.offset));
  }
}

uint32_t CompositionOffsetAtom::ReadFields(ByteReader& in) {
  auto count = in.readU32BE();
  // Tested before the resize, which bounds the allocation by the payload and lets the loop read
  // without further checks.
  if (!count || !in.canRead(uint64_t{*count} * 8)) return kAtomUnsupported;
  entries_.resize(*count);
  for (auto& e : entries_) {
    e.count = *in.readU32BE();
    e.offset = *in.readI32BE();
  }
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
