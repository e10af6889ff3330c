#include "ZelvoMetadata/QuickTime/Atom.h"

namespace MovaraQuickTime64Atom {

uint64_t Atom::HeaderSize() const {
  if (largeSize_) return 16;
  return PayloadSize() + 8 > UINT32_MAX ? 16 : 8;
}

void Atom::Write(ByteSpanWriter& out) const {
  uint64_t header = HeaderSize();
  uint64_t size = header + PayloadSize();
  if (header == 16) {
    out.writeU32(1);
    out.writeU32(type_);
    out.writeU64(size);
  } else {
    out.writeU32(static_cast<uint32_t>(size));
    out.writeU32(type_);
  }
  WritePayload(out);
}

}  // namespace MovaraQuickTime64Atom
