#include "ZelvoMetadata/QuickTime/SampleSizeAtom.h"

namespace MovaraQuickTime64Atom {

uint32_t SampleSizeAtom::SampleSize(uint64_t sampleIndex, uint32_t& size) const {
  if (sampleIndex >= sampleCount_) return kAtomNotFound;
  size = constantSize_ ? constantSize_ : sizes_[sampleIndex];
  return kAtomOK;
}

void SampleSizeAtom::WriteFields(ByteSpanWriter& out) const {
  out.writeU32(constantSize_);
  out.writeU32(sampleCount_);
  if (!constantSize_)
    for (uint32_t s : sizes_) out.writeU32(s);
}

uint32_t SampleSizeAtom::ReadFields(ByteSpanReader& in) {
  auto constant = in.readU32BE();
  auto count = in.readU32BE();
  if (!constant || !count) return kAtomUnsupported;
  constantSize_ = *constant;
  sampleCount_ = *count;
  if (constantSize_ == 0) {
    if (!in.canRead(uint64_t{sampleCount_} * 4)) return kAtomUnsupported;
    sizes_.resize(sampleCount_);
    for (auto& s : sizes_) s = *in.readU32BE();
  }
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
