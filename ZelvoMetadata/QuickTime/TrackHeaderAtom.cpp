/*
 * Gives a new track header its flags and times, and carries its fields to and from bytes. Creation
 * time, modification time and duration go through the versioned helpers, so their width follows
 * the atom's version; the other fields have a fixed width. Reader and writer must keep the same
 * order.
 */
#include "ZelvoMetadata/QuickTime/TrackHeaderAtom.h"

namespace MovaraQuickTime64Atom {

TrackHeaderAtom::TrackHeaderAtom() : FullLeafAtom(MakeFourCC("tkhd")) {
  SetFlags(0x3);  // enabled, in the movie
  // A single clock reading gives both times the same value.
  creationTime = modificationTime = CurrentQuickTimeSeconds();
}

void TrackHeaderAtom::WriteFields(ByteWriter& out) const {
  WriteVersioned(out, creationTime);
  WriteVersioned(out, modificationTime);
  out.writeU32BE(trackID);
  out.writeU32BE(reserved1);
  WriteVersioned(out, duration);
  out.writeU64BE(reserved2);
  out.writeU16BE(layer);
  out.writeU16BE(alternateGroup);
  out.writeU16BE(volume);
  out.writeU16BE(reserved3);
  for (uint32_t v : matrix) out.writeU32BE(v);
  out.writeU32BE(width);
  out.writeU32BE(height);
}

uint32_t TrackHeaderAtom::ReadFields(ByteReader& in) {
  // FieldsSize() knows only the layouts of versions 0 and 1, so higher versions are refused before
  // any field changes.
  if (Version() > 1 || !in.canRead(FieldsSize())) return kAtomUnsupported;
  creationTime = ReadVersioned(in);
  modificationTime = ReadVersioned(in);
  trackID = *in.readU32BE();
  reserved1 = *in.readU32BE();
  duration = ReadVersioned(in);
  reserved2 = *in.readU64BE();
  layer = *in.readU16BE();
  alternateGroup = *in.readU16BE();
  volume = *in.readU16BE();
  reserved3 = *in.readU16BE();
  for (uint32_t& v : matrix) v = *in.readU32BE();
  width = *in.readU32BE();
  height = *in.readU32BE();
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
