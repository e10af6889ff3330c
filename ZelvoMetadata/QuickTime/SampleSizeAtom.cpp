/*
 * Stores sample sizes either as one constant or as a list, where a constant of 0 means that the
 * list is in use. AppendSizes picks the form and can turn a constant into a list; lookups, writing
 * and reading all branch on the constant.
 */
#include "ZelvoMetadata/QuickTime/SampleSizeAtom.h"

#include <algorithm>

namespace MovaraQuickTime64Atom {

uint32_t SampleSizeAtom::SampleSize(uint64_t sampleIndex, uint32_t& size) const {
  if (sampleIndex >= sampleCount_) return kAtomNotFound;
  size = constantSize_ ? constantSize_ : sizes_[sampleIndex];
  return kAtomOK;
}

// Three samples of 100 plus {100, 100} stay constant with count 5; plus {100, 120} they become the
// list 100, 100, 100, 100, 120. A list is not turned back into a constant.
void SampleSizeAtom::AppendSizes(const std::vector<uint32_t>& sizes) {
  if (sizes.empty()) return;
  bool empty = sampleCount_ == 0;
  uint32_t constant = empty ? sizes.front() : constantSize_;
  bool same = constant != 0 && std::all_of(sizes.begin(), sizes.end(), [constant](uint32_t s) { return s == constant; });
  if (same && (empty || constantSize_ != 0)) {
    constantSize_ = constant;
    sizes_.clear();
    sampleCount_ += static_cast<uint32_t>(sizes.size());
    return;
  }
  // The old samples must be spelled out while the constant and the old count are still known.
  if (constantSize_ != 0) sizes_.assign(sampleCount_, constantSize_);
  constantSize_ = 0;
  sizes_.insert(sizes_.end(), sizes.begin(), sizes.end());
  sampleCount_ = static_cast<uint32_t>(sizes_.size());
}

void SampleSizeAtom::WriteFields(ByteWriter& out) const {
  out.writeU32BE(constantSize_);
  out.writeU32BE(sampleCount_);
  if (!constantSize_)
    for (uint32_t s : sizes_) out.writeU32BE(s);
}

uint32_t SampleSizeAtom::ReadFields(ByteReader& in) {
  auto constant = in.readU32BE();
  auto count = in.readU32BE();
  if (!constant || !count) return kAtomUnsupported;
  constantSize_ = *constant;
  sampleCount_ = *count;
  if (constantSize_ == 0) {
    // Checked before the resize, so a false count cannot force a huge allocation. In 32 bits,
    // 0x40000000 * 4 would wrap to 0.
    if (!in.canRead(uint64_t{sampleCount_} * 4)) return kAtomUnsupported;
    sizes_.resize(sampleCount_);
    for (auto& s : sizes_) s = *in.readU32BE();
  }
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
