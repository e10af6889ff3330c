/*
 * Converts a payload to 32-bit track IDs and back.
 */
#include "ZelvoMetadata/QuickTime/TrackReferenceTypeAtom.h"

namespace MovaraQuickTime64Atom {

void TrackReferenceTypeAtom::WritePayload(ByteWriter& out) const {
  for (uint32_t id : trackIDs) out.writeU32BE(id);
  out.writeBytes(trailer_);
}

uint32_t TrackReferenceTypeAtom::ReadPayload(ByteReader& payload, AtomParser&) {
  trackIDs.clear();
  while (auto id = payload.readU32BE()) trackIDs.push_back(*id);
  // Bytes too few for another ID are kept for writing back: 10 bytes give two IDs and a trailer of
  // 2.
  auto rest = *payload.readBytes(payload.remaining());
  trailer_.assign(rest.begin(), rest.end());
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
