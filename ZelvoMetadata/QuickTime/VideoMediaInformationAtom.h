#pragma once
// The media information of a video track ('vmhd').

#include "ZelvoMetadata/QuickTime/MediaInformationAtom.h"

namespace MovaraQuickTime64Atom {

class VideoMediaInformationAtom : public MediaInformationAtom {
 public:
  VideoMediaInformationAtom() : MediaInformationAtom(MakeFourCC("vide")) {}
  // With a video media header, a data handler and an empty sample table.
  static std::unique_ptr<VideoMediaInformationAtom> CreateDefault();
  VideoMediaInformationAtom(const VideoMediaInformationAtom&) = default;
  std::unique_ptr<Atom> Clone() const override { return std::make_unique<VideoMediaInformationAtom>(*this); }
};

}  // namespace MovaraQuickTime64Atom
