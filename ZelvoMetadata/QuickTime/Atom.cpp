/*
 * Writes an atom's header, then its payload. The size goes out first, so a subclass's PayloadSize
 * must equal what its WritePayload emits.
 */
#include "ZelvoMetadata/QuickTime/Atom.h"

namespace MovaraQuickTime64Atom {

uint64_t Atom::HeaderSize() const {
  if (largeSize_) return 16;
  // A payload of 4294967287 bytes totals 4294967295 and is the largest that keeps the short
  // header.
  return PayloadSize() + 8 > UINT32_MAX ? 16 : 8;
}

std::vector<uint8_t> Atom::Serialized() const {
  ByteWriter out;
  Write(out);
  return out.take();
}

void Atom::Write(ByteWriter& out) const {
  uint64_t header = HeaderSize();
  uint64_t size = header + PayloadSize();
  if (header == 16) {
    out.writeU32BE(1);
    out.writeU32BE(type_);
    out.writeU64BE(size);
  } else {
    out.writeU32BE(static_cast<uint32_t>(size));
    out.writeU32BE(type_);
  }
  WritePayload(out);
}

}  // namespace MovaraQuickTime64Atom
