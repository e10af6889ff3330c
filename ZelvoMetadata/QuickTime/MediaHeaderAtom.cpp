/*
 * Creates, reads and writes the media header, whose times and duration widen with the atom's
 * version.
 */
#include "ZelvoMetadata/QuickTime/MediaHeaderAtom.h"

#include "ZelvoMetadata/QuickTime/MovieHeaderAtom.h"

namespace MovaraQuickTime64Atom {

MediaHeaderAtom::MediaHeaderAtom() : FullLeafAtom(MakeFourCC("mdhd")) {
  creationTime = modificationTime = CurrentQuickTimeSeconds();
}

void MediaHeaderAtom::WriteFields(ByteWriter& out) const {
  WriteVersioned(out, creationTime);
  WriteVersioned(out, modificationTime);
  out.writeU32BE(timeScale);
  WriteVersioned(out, duration);
  out.writeU16BE(language);
  out.writeU16BE(quality);
}

uint32_t MediaHeaderAtom::ReadFields(ByteReader& in) {
  // FieldsSize() follows the version, which must therefore be set before this call: 20 bytes for
  // version 0, 32 for version 1. The check covers every dereference below.
  if (Version() > 1 || !in.canRead(FieldsSize())) return kAtomUnsupported;
  creationTime = ReadVersioned(in);
  modificationTime = ReadVersioned(in);
  timeScale = *in.readU32BE();
  duration = ReadVersioned(in);
  language = *in.readU16BE();
  quality = *in.readU16BE();
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
