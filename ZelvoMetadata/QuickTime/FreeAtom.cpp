/*
 * Sizes a padding atom, and on reading keeps just the length of the payload, not its bytes.
 */
#include "ZelvoMetadata/QuickTime/FreeAtom.h"

namespace MovaraQuickTime64Atom {

uint32_t FreeAtom::SetSize(uint64_t total) {
  if (total < 8) return kAtomBadArgument;
  bool large = total > UINT32_MAX;
  if (large && total < 16) return kAtomBadArgument;
  SetIs64BitSize(large);
  // A total of 8 leaves no payload; a total of 2^32 leaves 2^32 − 16.
  payload_ = total - (large ? 16 : 8);
  return kAtomOK;
}

uint32_t FreeAtom::Write(GenericBuffer& buffer) const {
  return buffer.Append(Serialized());
}

uint32_t FreeAtom::ReadPayload(ByteReader& payload, AtomParser&) {
  payload_ = payload.remaining();
  payload.skip(payload_);
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
