#pragma once
// One reference type of a track reference atom ('tmcd', 'chap'...): the IDs of the tracks it
// points at.

#include <vector>

#include "ZelvoMetadata/QuickTime/Atom.h"

namespace MovaraQuickTime64Atom {

class TrackReferenceTypeAtom : public Atom {
 public:
  explicit TrackReferenceTypeAtom(FourCC type) : Atom(type) {}
  TrackReferenceTypeAtom(const TrackReferenceTypeAtom&) = default;
  std::unique_ptr<Atom> Clone() const override { return std::make_unique<TrackReferenceTypeAtom>(*this); }

  std::vector<uint32_t> trackIDs;

  uint64_t PayloadSize() const override { return trackIDs.size() * 4 + trailer_.size(); }
  void WritePayload(ByteWriter& out) const override;
  uint32_t ReadPayload(ByteReader& payload, AtomParser&) override;

 private:
  std::vector<uint8_t> trailer_;
};

}  // namespace MovaraQuickTime64Atom
