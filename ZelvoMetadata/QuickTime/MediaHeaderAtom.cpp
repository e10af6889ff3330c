#include "ZelvoMetadata/QuickTime/MediaHeaderAtom.h"

#include "ZelvoMetadata/QuickTime/MovieHeaderAtom.h"

namespace MovaraQuickTime64Atom {

MediaHeaderAtom::MediaHeaderAtom() : FullLeafAtom(MakeFourCC("mdhd")) {
  creationTime = modificationTime = CurrentQuickTimeSeconds();
}

void MediaHeaderAtom::WriteFields(ByteSpanWriter& out) const {
  if (Version() == 1) {
    out.writeU64(creationTime);
    out.writeU64(modificationTime);
    out.writeU32(timeScale);
    out.writeU64(duration);
  } else {
    out.writeU32(static_cast<uint32_t>(creationTime));
    out.writeU32(static_cast<uint32_t>(modificationTime));
    out.writeU32(timeScale);
    out.writeU32(static_cast<uint32_t>(duration));
  }
  out.writeU16(language);
  out.writeU16(quality);
}

uint32_t MediaHeaderAtom::ReadFields(ByteSpanReader& in) {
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
