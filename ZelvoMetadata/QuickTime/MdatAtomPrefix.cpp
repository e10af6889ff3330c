/*
 * Serializes a media data atom's header in big-endian order, in the form its data size calls for.
 */
#include "ZelvoMetadata/QuickTime/MdatAtomPrefix.h"

#include <vector>

#include "platform/foundation/ByteWriter.h"

namespace MovaraQuickTime64Atom {

uint32_t MdatAtomPrefix::Write(GenericBuffer& buffer) const {
  platform::ByteWriter out;
  if (HeaderSize() == 16) {
    // A 32-bit size of 1 sends readers to the 64-bit size after the type.
    out.writeU32BE(1);
    out.writeU32BE(MakeFourCC("mdat"));
    out.writeU64BE(Size());
  } else {
    out.writeU32BE(static_cast<uint32_t>(Size()));
    out.writeU32BE(MakeFourCC("mdat"));
  }
  return buffer.Append(out.bytes());
}

}  // namespace MovaraQuickTime64Atom
