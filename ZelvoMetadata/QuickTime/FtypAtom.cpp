#include "ZelvoMetadata/QuickTime/FtypAtom.h"

namespace MovaraQuickTime64Atom {

uint32_t FtypAtom::Write(GenericBuffer& buffer) const {
  std::vector<uint8_t> bytes;
  ByteSpanWriter out(bytes);
  Atom::Write(out);
  return buffer.Append(bytes);
}

void FtypAtom::WritePayload(ByteSpanWriter& out) const {
  out.writeU32(majorBrand);
  out.writeU32(minorVersion);
  for (FourCC brand : compatibleBrands) out.writeU32(brand);
}

uint32_t FtypAtom::ReadPayload(ByteSpanReader& payload, AtomParser&) {
  auto brand = payload.readU32BE();
  auto version = payload.readU32BE();
  if (!brand || !version || payload.remaining() % 4) return kAtomUnsupported;
  majorBrand = *brand;
  minorVersion = *version;
  compatibleBrands.clear();
  while (auto b = payload.readU32BE()) compatibleBrands.push_back(*b);
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
