#pragma once
// The header of a media data atom written ahead of its samples: always the 16-byte form, so the
// size can be patched in place once the data is written, whatever it grows to.

#include "ZelvoMetadata/IO/GenericBuffer.h"
#include "ZelvoMetadata/QuickTime/FourCC.h"

namespace MovaraQuickTime64Atom {

class MdatAtomPrefix {
 public:
  static constexpr uint64_t kSize = 16;
  // Bytes of sample data that follow the header.
  void SetDataSize(uint64_t size) { dataSize_ = size; }
  uint64_t DataSize() const { return dataSize_; }
  uint32_t Write(GenericBuffer& buffer) const;

 private:
  uint64_t dataSize_ = 0;
};

}  // namespace MovaraQuickTime64Atom
