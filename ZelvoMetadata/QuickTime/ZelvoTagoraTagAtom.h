#pragma once
// 'TPMK' in a movie's user data: the highlight tags. A big-endian count, then one big-endian tag
// time in milliseconds per 4-byte slot; the atom's size fixes the number of slots. A new atom has
// 100 slots; at most 100 tags are kept.

#include <set>
#include <vector>

#include "ZelvoMetadata/QuickTime/Atom.h"

namespace MovaraQuickTime64Atom {

class ZelvoTagoraTagAtom : public Atom {
 public:
  static constexpr uint32_t kMaxTags = 100;

  ZelvoTagoraTagAtom() : Atom(MakeFourCC("TPMK")), slots_(kMaxTags, 0) {}
  ZelvoTagoraTagAtom(const ZelvoTagoraTagAtom&) = default;
  std::unique_ptr<Atom> Clone() const override { return std::make_unique<ZelvoTagoraTagAtom>(*this); }

  // The count as stored.
  uint32_t Count() const { return count_; }
  uint32_t SlotCount() const { return static_cast<uint32_t>(slots_.size()); }
  // The stored tags: the first `Count()` slots, at most the slots there are and 100.
  std::vector<uint32_t> Tags() const;
  // Clears the count and the slots, then stores up to 100 tags in ascending order (the atom grows
  // to hold them when it has fewer slots) and sets the count to the number stored; 0.
  uint32_t SetTags(const std::set<uint32_t>& tags);

  uint64_t PayloadSize() const override { return 4 + slots_.size() * 4 + trailer_.size(); }
  void WritePayload(ByteWriter& out) const override;
  // Refuses a payload too short for the count.
  uint32_t ReadPayload(ByteReader& payload, AtomParser&) override;

 private:
  uint32_t count_ = 0;
  std::vector<uint32_t> slots_;
  std::vector<uint8_t> trailer_;
};

}  // namespace MovaraQuickTime64Atom
