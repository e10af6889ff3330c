/*
 * Stamps a new movie header with the current time and moves its fields to and from big-endian
 * bytes. WriteFields and ReadFields must go through the fields in the same order, since nothing in
 * the bytes names them. Reserved bytes are kept as read and written back.
 */
#include "ZelvoMetadata/QuickTime/MovieHeaderAtom.h"

#include <chrono>

namespace MovaraQuickTime64Atom {

uint64_t CurrentQuickTimeSeconds() {
  // 66 years of 365 days plus 17 leap days make 24107 days, times 86400 seconds.
  constexpr int64_t kSeconds1904To1970 = 2082844800;
  auto unix = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return static_cast<uint64_t>(unix + kSeconds1904To1970);
}

std::array<uint32_t, 9> UnityMatrix() { return {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000}; }

MovieHeaderAtom::MovieHeaderAtom() : FullLeafAtom(MakeFourCC("mvhd")) {
  creationTime = modificationTime = CurrentQuickTimeSeconds();
}

void MovieHeaderAtom::WriteFields(ByteWriter& out) const {
  WriteVersioned(out, creationTime);
  WriteVersioned(out, modificationTime);
  out.writeU32BE(timeScale);
  WriteVersioned(out, duration);
  out.writeU32BE(preferredRate);
  out.writeU16BE(preferredVolume);
  out.writeBytes(reserved);
  for (uint32_t v : matrix) out.writeU32BE(v);
  for (uint32_t v : times) out.writeU32BE(v);
  out.writeU32BE(nextTrackID);
}

uint32_t MovieHeaderAtom::ReadFields(ByteReader& in) {
  // This one check covers the whole layout, so the reads below dereference their results
  // unchecked. Three times of 8 bytes instead of 4 make the size 108 rather than 96.
  if (Version() > 1 || !in.canRead(FieldsSize())) return kAtomUnsupported;
  creationTime = ReadVersioned(in);
  modificationTime = ReadVersioned(in);
  timeScale = *in.readU32BE();
  duration = ReadVersioned(in);
  preferredRate = *in.readU32BE();
  preferredVolume = *in.readU16BE();
  auto r = *in.readBytes(reserved.size());
  std::copy(r.begin(), r.end(), reserved.begin());
  for (uint32_t& v : matrix) v = *in.readU32BE();
  for (uint32_t& v : times) v = *in.readU32BE();
  nextTrackID = *in.readU32BE();
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
