/*
 * Serializes the file type atom: two 32-bit fields, then as many 4-byte brands as the payload
 * holds.
 */
#include "ZelvoMetadata/QuickTime/FtypAtom.h"

namespace MovaraQuickTime64Atom {

uint32_t FtypAtom::Write(GenericBuffer& buffer) const {
  return buffer.Append(Serialized());
}

void FtypAtom::WritePayload(ByteWriter& out) const {
  out.writeU32BE(majorBrand);
  out.writeU32BE(minorVersion);
  for (FourCC brand : compatibleBrands) out.writeU32BE(brand);
}

uint32_t FtypAtom::ReadPayload(ByteReader& payload, AtomParser&) {
  auto brand = payload.readU32BE();
  auto version = payload.readU32BE();
  // Whole brands only, so the loop below ends exactly at the payload's end.
  if (!brand || !version || payload.remaining() % 4) return kAtomUnsupported;
  majorBrand = *brand;
  minorVersion = *version;
  // Drops the default brand a new atom starts with, which would otherwise precede those read.
  compatibleBrands.clear();
  while (auto b = payload.readU32BE()) compatibleBrands.push_back(*b);
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
