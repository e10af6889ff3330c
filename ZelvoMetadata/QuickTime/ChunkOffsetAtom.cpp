#include "ZelvoMetadata/QuickTime/ChunkOffsetAtom.h"

namespace MovaraQuickTime64Atom {

void ChunkOffsetAtom::WriteFields(ByteSpanWriter& out) const {
  out.writeU32(static_cast<uint32_t>(offsets.size()));
  for (uint64_t o : offsets) {
    if (Is64Bit()) out.writeU64(o);
    else out.writeU32(static_cast<uint32_t>(o));
  }
}

uint32_t ChunkOffsetAtom::ReadFields(ByteSpanReader& in) {
  auto count = in.readU32BE();
  uint64_t width = Is64Bit() ? 8 : 4;
  if (!count || !in.canRead(uint64_t{*count} * width)) return kAtomUnsupported;
  offsets.resize(*count);
  for (auto& o : offsets) o = Is64Bit() ? *in.readU64BE() : *in.readU32BE();
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
