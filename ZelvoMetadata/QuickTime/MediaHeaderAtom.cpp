#include "ZelvoMetadata/QuickTime/MediaHeaderAtom.h"

#include "ZelvoMetadata/QuickTime/MovieHeaderAtom.h"

namespace MovaraQuickTime64Atom {

MediaHeaderAtom::MediaHeaderAtom() : FullLeafAtom(MakeFourCC("mdhd")) {
  creationTime = modificationTime = CurrentQuickTimeSeconds();
}

void MediaHeaderAtom::WriteFields(ByteWriter& out) const {
  if (Version() == 1) {
    out.writeU64BE(creationTime);
    out.writeU64BE(modificationTime);
    out.writeU32BE(timeScale);
    out.writeU64BE(duration);
  } else {
    out.writeU32BE(static_cast<uint32_t>(creationTime));
    out.writeU32BE(static_cast<uint32_t>(modificationTime));
    out.writeU32BE(timeScale);
    out.writeU32BE(static_cast<uint32_t>(duration));
  }
  out.writeU16BE(language);
  out.writeU16BE(quality);
}

uint32_t MediaHeaderAtom::ReadFields(ByteReader& in) {
  if (Version() > 1 || !in.canRead(FieldsSize())) return kAtomUnsupported;
  if (Version() == 1) {
    creationTime = *in.readU64BE();
    modificationTime = *in.readU64BE();
    timeScale = *in.readU32BE();
    duration = *in.readU64BE();
  } else {
    creationTime = *in.readU32BE();
    modificationTime = *in.readU32BE();
    timeScale = *in.readU32BE();
    duration = *in.readU32BE();
  }
  language = *in.readU16BE();
  quality = *in.readU16BE();
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
