/*
 * Stores the sync sample table as a 32-bit count followed by that many 32-bit numbers.
 */
#include "ZelvoMetadata/QuickTime/SyncSampleAtom.h"

namespace MovaraQuickTime64Atom {

void SyncSampleAtom::WriteFields(ByteWriter& out) const {
  out.writeU32BE(static_cast<uint32_t>(sampleNumbers.size()));
  for (uint32_t n : sampleNumbers) out.writeU32BE(n);
}

uint32_t SyncSampleAtom::ReadFields(ByteReader& in) {
  auto count = in.readU32BE();
  // Checked in 64 bits, so a huge count cannot wrap, and before the resize allocates for it.
  if (!count || !in.canRead(uint64_t{*count} * 4)) return kAtomUnsupported;
  sampleNumbers.resize(*count);
  for (auto& n : sampleNumbers) n = *in.readU32BE();
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
