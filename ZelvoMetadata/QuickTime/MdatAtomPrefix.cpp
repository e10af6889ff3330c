#include "ZelvoMetadata/QuickTime/MdatAtomPrefix.h"

#include <vector>

#include "ZelvoMetadata/IO/ByteSpanWriter.h"

namespace MovaraQuickTime64Atom {

uint32_t MdatAtomPrefix::Write(GenericBuffer& buffer) const {
  std::vector<uint8_t> bytes;
  ZelvoMetadata::ByteSpanWriter out(bytes);
  if (HeaderSize() == 16) {
    out.writeU32(1);
    out.writeU32(MakeFourCC("mdat"));
    out.writeU64(Size());
  } else {
    out.writeU32(static_cast<uint32_t>(Size()));
    out.writeU32(MakeFourCC("mdat"));
  }
  return buffer.Append(bytes);
}

}  // namespace MovaraQuickTime64Atom
