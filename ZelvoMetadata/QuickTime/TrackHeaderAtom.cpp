#include "ZelvoMetadata/QuickTime/TrackHeaderAtom.h"

namespace MovaraQuickTime64Atom {

TrackHeaderAtom::TrackHeaderAtom() : FullLeafAtom(MakeFourCC("tkhd")) {
  SetFlags(0x3);  // enabled, in the movie
  creationTime = modificationTime = CurrentQuickTimeSeconds();
}

void TrackHeaderAtom::WriteFields(ByteSpanWriter& out) const {
  if (Version() == 1) {
    out.writeU64(creationTime);
    out.writeU64(modificationTime);
    out.writeU32(trackID);
    out.writeU32(reserved1);
    out.writeU64(duration);
  } else {
    out.writeU32(static_cast<uint32_t>(creationTime));
    out.writeU32(static_cast<uint32_t>(modificationTime));
    out.writeU32(trackID);
    out.writeU32(reserved1);
    out.writeU32(static_cast<uint32_t>(duration));
  }
  out.writeU64(reserved2);
  out.writeU16(layer);
  out.writeU16(alternateGroup);
  out.writeU16(volume);
  out.writeU16(reserved3);
  for (uint32_t v : matrix) out.writeU32(v);
  out.writeU32(width);
  out.writeU32(height);
}

uint32_t TrackHeaderAtom::ReadFields(ByteSpanReader& in) {
  if (Version() > 1 || !in.fits(FieldsSize())) return kAtomUnsupported;
  if (Version() == 1) {
    creationTime = *in.readU64();
    modificationTime = *in.readU64();
    trackID = *in.readU32();
    reserved1 = *in.readU32();
    duration = *in.readU64();
  } else {
    creationTime = *in.readU32();
    modificationTime = *in.readU32();
    trackID = *in.readU32();
    reserved1 = *in.readU32();
    duration = *in.readU32();
  }
  reserved2 = *in.readU64();
  layer = *in.readU16();
  alternateGroup = *in.readU16();
  volume = *in.readU16();
  reserved3 = *in.readU16();
  for (uint32_t& v : matrix) v = *in.readU32();
  width = *in.readU32();
  height = *in.readU32();
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
