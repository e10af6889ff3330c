/*
 * Copies all that is left in the reader into the atom, replacing any earlier payload.
 */
#include "ZelvoMetadata/QuickTime/UnparsedAtom.h"

namespace MovaraQuickTime64Atom {

uint32_t UnparsedAtom::ReadPayload(ByteReader& payload, AtomParser&) {
  auto rest = payload.readBytes(payload.remaining());
  payload_.assign(rest->begin(), rest->end());
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
