#pragma once
// 'mdia': a track's media header, media handler and media information.

#include "ZelvoMetadata/QuickTime/ContainerAtom.h"
#include "ZelvoMetadata/QuickTime/HandlerReferenceAtom.h"
#include "ZelvoMetadata/QuickTime/MediaHeaderAtom.h"
#include "ZelvoMetadata/QuickTime/MediaInformationAtom.h"

namespace MovaraQuickTime64Atom {

class MediaAtom : public ContainerAtom {
 public:
  MediaAtom() : ContainerAtom(MakeFourCC("mdia")) {}
  MediaAtom(const MediaAtom&) = default;
  std::unique_ptr<Atom> Clone() const override { return std::make_unique<MediaAtom>(*this); }

  MediaHeaderAtom* MediaHeader() const { return Find<MediaHeaderAtom>(); }
  HandlerReferenceAtom* Handler() const { return Find<HandlerReferenceAtom>(); }
  MediaInformationAtom* MediaInformation() const { return Find<MediaInformationAtom>(); }
  // Attaches `minf` in place of any media information there is.
  MediaInformationAtom* SetMediaInformation(std::unique_ptr<MediaInformationAtom> minf);

  // The time-code sample table becomes one sample of `duration`, and so does the media duration;
  // kAtomWrongMedia without base media information, sample table or time-to-sample table.
  uint32_t FinalizeTimeCode(uint64_t duration);
};

}  // namespace MovaraQuickTime64Atom
