#pragma once
// The media information of time-code and telemetry tracks ('gmhd'), and of any other media kind.

#include "ZelvoMetadata/QuickTime/MediaInformationAtom.h"

namespace MovaraQuickTime64Atom {

class BaseMediaInformationAtom : public MediaInformationAtom {
 public:
  explicit BaseMediaInformationAtom(FourCC mediaType) : MediaInformationAtom(mediaType) {}
  // With a base media header, a data handler and an empty sample table.
  static std::unique_ptr<BaseMediaInformationAtom> CreateDefault(FourCC mediaType);
  BaseMediaInformationAtom(const BaseMediaInformationAtom&) = default;
  std::unique_ptr<Atom> Clone() const override { return std::make_unique<BaseMediaInformationAtom>(*this); }
};

}  // namespace MovaraQuickTime64Atom
