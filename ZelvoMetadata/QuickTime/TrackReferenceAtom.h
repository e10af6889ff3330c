#pragma once
// 'tref': a track's references to other tracks, one child per reference type.

#include "ZelvoMetadata/QuickTime/ContainerAtom.h"
#include "ZelvoMetadata/QuickTime/TrackReferenceTypeAtom.h"

namespace MovaraQuickTime64Atom {

class TrackReferenceAtom : public ContainerAtom {
 public:
  TrackReferenceAtom() : ContainerAtom(MakeFourCC("tref")) {}
  TrackReferenceAtom(const TrackReferenceAtom&) = default;
  std::unique_ptr<Atom> Clone() const override { return std::make_unique<TrackReferenceAtom>(*this); }

  // The j-th (reference type, track ID) pair, counted over all reference types in order.
  // kAtomNotFound when an output is missing or j is beyond the last pair (both outputs then 0).
  uint32_t GetReferenceInfo(uint32_t j, FourCC* type, uint32_t* trackID) const;
};

}  // namespace MovaraQuickTime64Atom
