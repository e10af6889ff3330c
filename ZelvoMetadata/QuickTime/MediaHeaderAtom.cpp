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
  if (Version() > 1 || !in.fits(FieldsSize())) return kAtomUnsupported;
  if (Version() == 1) {
    creationTime = *in.readU64();
    modificationTime = *in.readU64();
    timeScale = *in.readU32();
    duration = *in.readU64();
  } else {
    creationTime = *in.readU32();
    modificationTime = *in.readU32();
    timeScale = *in.readU32();
    duration = *in.readU32();
  }
  language = *in.readU16();
  quality = *in.readU16();
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
