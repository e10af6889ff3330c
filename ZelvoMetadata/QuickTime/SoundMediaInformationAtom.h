#pragma once
// The media information of a sound track ('smhd').

#include "ZelvoMetadata/QuickTime/MediaInformationAtom.h"

namespace MovaraQuickTime64Atom {

class SoundMediaInformationAtom : public MediaInformationAtom {
 public:
  SoundMediaInformationAtom() : MediaInformationAtom(MakeFourCC("soun")) {}
  // With a sound media header, a data handler and an empty sample table.
  static std::unique_ptr<SoundMediaInformationAtom> CreateDefault();
  SoundMediaInformationAtom(const SoundMediaInformationAtom&) = default;
  std::unique_ptr<Atom> Clone() const override { return std::make_unique<SoundMediaInformationAtom>(*this); }
};

}  // namespace MovaraQuickTime64Atom
