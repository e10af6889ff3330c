/*
 * Writes and reads the eight bytes ahead of the sample descriptions: version, flags and entry
 * count.
 */
#include "ZelvoMetadata/QuickTime/SampleDescriptionAtom.h"

namespace MovaraQuickTime64Atom {

void SampleDescriptionAtom::WriteFields(ByteWriter& out) const {
  out.writeU8(version_);
  out.writeUIntBE(flags_, 3);
  // The count comes from the children present now, so adding or removing one needs no other
  // update.
  out.writeU32BE(EntryCount());
}

uint32_t SampleDescriptionAtom::ReadFields(ByteReader& in, AtomParser&) {
  auto version = in.readU8();
  auto flags = in.readUIntBE(3);
  auto count = in.readU32BE();  // the children are counted as read
  if (!version || !flags || !count) return kAtomUnsupported;
  version_ = *version;
  flags_ = *flags;
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
