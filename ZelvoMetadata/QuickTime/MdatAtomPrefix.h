#pragma once
// The header of a media data atom written ahead of its samples: the 8-byte form while the atom's
// size fits 32 bits, else the 16-byte form. A size field of 0 (the atom reaches the end of the file)
// stands for data of fewer than 9 bytes, which a writer has not sized yet.

#include "ZelvoMetadata/IO/GenericBuffer.h"
#include "ZelvoMetadata/QuickTime/FourCC.h"

namespace MovaraQuickTime64Atom {

class MdatAtomPrefix {
 public:
  // Bytes of sample data that follow the header.
  void SetDataSize(uint64_t size) { dataSize_ = size; }
  uint64_t DataSize() const { return dataSize_; }
  uint64_t HeaderSize() const { return dataSize_ + 8 <= UINT32_MAX ? 8 : 16; }
  // The atom's size field: header and data.
  uint64_t Size() const { return dataSize_ < 9 ? 0 : HeaderSize() + dataSize_; }
  uint32_t Write(GenericBuffer& buffer) const;

 private:
  uint64_t dataSize_ = 0;
};

}  // namespace MovaraQuickTime64Atom
