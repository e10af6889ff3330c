/*
 * Holds chunk offsets as 64-bit values in memory for both atom types, and lets the type alone
 * decide how wide they are in the file.
 */
#pragma once
// 'stco' (32-bit) or 'co64' (64-bit): the file offset of every chunk.

#include <vector>

#include "ZelvoMetadata/QuickTime/FullLeafAtom.h"

namespace MovaraQuickTime64Atom {

class ChunkOffsetAtom : public FullLeafAtom {
 public:
  explicit ChunkOffsetAtom(FourCC type = MakeFourCC("stco")) : FullLeafAtom(type) {}
  ChunkOffsetAtom(const ChunkOffsetAtom&) = default;
  std::unique_ptr<Atom> Clone() const override { return std::make_unique<ChunkOffsetAtom>(*this); }

  bool Is64Bit() const { return Type() == MakeFourCC("co64"); }
  // In an 'stco' atom only the low 32 bits of a value are written.
  std::vector<uint64_t> offsets;

 protected:
  // Three offsets take 4 + 3 × 4 = 16 bytes as 'stco' and 4 + 3 × 8 = 28 as 'co64'.
  uint64_t FieldsSize() const override { return 4 + offsets.size() * (Is64Bit() ? 8 : 4); }
  void WriteFields(ByteWriter& out) const override;
  uint32_t ReadFields(ByteReader& in) override;
};

}  // namespace MovaraQuickTime64Atom
