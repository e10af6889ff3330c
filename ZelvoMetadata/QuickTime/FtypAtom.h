#pragma once
// 'ftyp': the file type: a major brand, its version and the compatible brands.

#include <vector>

#include "ZelvoMetadata/IO/GenericBuffer.h"
#include "ZelvoMetadata/QuickTime/Atom.h"

namespace MovaraQuickTime64Atom {

class FtypAtom : public Atom {
 public:
  // A QuickTime movie: brand 'qt  ', version 0, compatible with 'qt  '.
  FtypAtom() : Atom(MakeFourCC("ftyp")) {}
  std::unique_ptr<Atom> Clone() const override { return std::make_unique<FtypAtom>(*this); }

  FourCC majorBrand = MakeFourCC("qt  ");
  uint32_t minorVersion = 0;
  std::vector<FourCC> compatibleBrands{MakeFourCC("qt  ")};

  uint32_t Write(GenericBuffer& buffer) const;
  uint64_t PayloadSize() const override { return 8 + compatibleBrands.size() * 4; }
  void WritePayload(ByteWriter& out) const override;
  uint32_t ReadPayload(ByteReader& payload, AtomParser&) override;
};

}  // namespace MovaraQuickTime64Atom
