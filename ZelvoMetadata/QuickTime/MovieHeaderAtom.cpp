#include "ZelvoMetadata/QuickTime/MovieHeaderAtom.h"

#include <chrono>

namespace MovaraQuickTime64Atom {

uint64_t CurrentQuickTimeSeconds() {
  constexpr int64_t kSeconds1904To1970 = 2082844800;
  auto unix = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return static_cast<uint64_t>(unix + kSeconds1904To1970);
}

std::array<uint32_t, 9> UnityMatrix() { return {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000}; }

MovieHeaderAtom::MovieHeaderAtom() : FullLeafAtom(MakeFourCC("mvhd")) {
  creationTime = modificationTime = CurrentQuickTimeSeconds();
}

void MovieHeaderAtom::WriteFields(ByteWriter& out) const {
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
  out.writeU32BE(preferredRate);
  out.writeU16BE(preferredVolume);
  out.writeBytes(reserved);
  for (uint32_t v : matrix) out.writeU32BE(v);
  for (uint32_t v : times) out.writeU32BE(v);
  out.writeU32BE(nextTrackID);
}

uint32_t MovieHeaderAtom::ReadFields(ByteReader& in) {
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
