#include "ZelvoMetadata/QuickTime/FreeAtom.h"

namespace MovaraQuickTime64Atom {

uint32_t FreeAtom::SetSize(uint64_t total) {
  if (total < 8) return kAtomBadArgument;
  bool large = total > UINT32_MAX;
  if (large && total < 16) return kAtomBadArgument;
  SetIs64BitSize(large);
  payload_ = total - (large ? 16 : 8);
  return kAtomOK;
}

uint32_t FreeAtom::Write(GenericBuffer& buffer) const {
  std::vector<uint8_t> bytes;
  ByteSpanWriter out(bytes);
  Atom::Write(out);
  return buffer.Append(bytes);
}

uint32_t FreeAtom::ReadPayload(ByteSpanReader& payload, AtomParser&) {
  payload_ = payload.remaining();
  payload.skip(payload_);
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
