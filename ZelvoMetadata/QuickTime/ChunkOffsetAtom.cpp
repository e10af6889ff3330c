/*
 * Reads and writes the chunk offset table as a 32-bit count and then the offsets, whose width
 * follows the atom's type.
 */
#include "ZelvoMetadata/QuickTime/ChunkOffsetAtom.h"

namespace MovaraQuickTime64Atom {

void ChunkOffsetAtom::WriteFields(ByteWriter& out) const {
  out.writeU32BE(static_cast<uint32_t>(offsets.size()));
  for (uint64_t o : offsets) {
    if (Is64Bit()) out.writeU64BE(o);
    else out.writeU32BE(static_cast<uint32_t>(o));
  }
}

uint32_t ChunkOffsetAtom::ReadFields(ByteReader& in) {
  auto count = in.readU32BE();
  uint64_t width = Is64Bit() ? 8 : 4;
  // Checked before the resize, so a count larger than the payload can hold allocates nothing; the
  // product is 64-bit and cannot wrap.
  if (!count || !in.canRead(uint64_t{*count} * width)) return kAtomUnsupported;
  offsets.resize(*count);
  for (auto& o : offsets) o = Is64Bit() ? *in.readU64BE() : *in.readU32BE();
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
