#include "ZelvoMetadata/QuickTime/MdatAtomPrefix.h"

#include <vector>

#include "ZelvoMetadata/IO/ByteSpanWriter.h"

namespace MovaraQuickTime64Atom {

uint32_t MdatAtomPrefix::Write(GenericBuffer& buffer) const {
  std::vector<uint8_t> bytes;
  ZelvoMetadata::ByteSpanWriter out(bytes);
  out.writeU32(1);
  out.writeU32(MakeFourCC("mdat"));
  out.writeU64(kSize + dataSize_);
  return buffer.Append(bytes);
}

}  // namespace MovaraQuickTime64Atom
