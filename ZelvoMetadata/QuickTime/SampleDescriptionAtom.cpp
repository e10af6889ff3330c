#include "ZelvoMetadata/QuickTime/SampleDescriptionAtom.h"

namespace MovaraQuickTime64Atom {

void SampleDescriptionAtom::WriteFields(ByteSpanWriter& out) const {
  out.writeU8(version_);
  out.writeU24(flags_);
  out.writeU32(EntryCount());
}

uint32_t SampleDescriptionAtom::ReadFields(ByteSpanReader& in, AtomParser&) {
  auto version = in.readU8();
  auto flags = in.readUIntBE(3);
  auto count = in.readU32BE();  // the children are counted as read
  if (!version || !flags || !count) return kAtomUnsupported;
  version_ = *version;
  flags_ = *flags;
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
