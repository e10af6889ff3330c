/*
 * Keeps a list of tags in 4-byte slots and writes any bytes found after them back unchanged.
 */
#include "ZelvoMetadata/QuickTime/ZelvoTagoraTagAtom.h"

#include <algorithm>

namespace MovaraQuickTime64Atom {

std::vector<uint32_t> ZelvoTagoraTagAtom::Tags() const {
  // The stored count can exceed the slots: a count of 5 with 3 slots gives 3 tags.
  size_t n = std::min<size_t>({count_, slots_.size(), kMaxTags});
  return std::vector<uint32_t>(slots_.begin(), slots_.begin() + static_cast<ptrdiff_t>(n));
}

uint32_t ZelvoTagoraTagAtom::SetTags(const std::set<uint32_t>& tags) {
  std::fill(slots_.begin(), slots_.end(), 0);
  size_t n = std::min<size_t>(tags.size(), kMaxTags);
  if (slots_.size() < n) slots_.resize(n, 0);
  // The set is ordered, so of 120 tags the 100 lowest are kept.
  std::copy_n(tags.begin(), n, slots_.begin());
  count_ = static_cast<uint32_t>(n);
  return kAtomOK;
}

void ZelvoTagoraTagAtom::WritePayload(ByteWriter& out) const {
  out.writeU32BE(count_);
  for (uint32_t t : slots_) out.writeU32BE(t);
  out.writeBytes(trailer_);
}

uint32_t ZelvoTagoraTagAtom::ReadPayload(ByteReader& payload, AtomParser&) {
  auto count = payload.readU32BE();
  if (!count) return kAtomUnsupported;
  count_ = *count;
  slots_.clear();
  while (auto t = payload.readU32BE()) slots_.push_back(*t);
  // The loop ends when no whole slot is left; the remaining bytes go to the trailer.
  auto rest = *payload.readBytes(payload.remaining());
  trailer_.assign(rest.begin(), rest.end());
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
