#include "ZelvoMetadata/QuickTime/SyncSampleAtom.h"

namespace MovaraQuickTime64Atom {

void SyncSampleAtom::WriteFields(ByteSpanWriter& out) const {
  out.writeU32(static_cast<uint32_t>(sampleNumbers.size()));
  for (uint32_t n : sampleNumbers) out.writeU32(n);
}

uint32_t SyncSampleAtom::ReadFields(ByteSpanReader& in) {
  auto count = in.readU32BE();
  if (!count || !in.canRead(uint64_t{*count} * 4)) return kAtomUnsupported;
  sampleNumbers.resize(*count);
  for (auto& n : sampleNumbers) n = *in.readU32BE();
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
