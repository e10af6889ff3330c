#pragma once
// 'stsz': the sample count and either one size for every sample or a size per sample.

#include <vector>

#include "ZelvoMetadata/QuickTime/FullLeafAtom.h"

namespace MovaraQuickTime64Atom {

class SampleSizeAtom : public FullLeafAtom {
 public:
  SampleSizeAtom() : FullLeafAtom(MakeFourCC("stsz")) {}
  SampleSizeAtom(const SampleSizeAtom&) = default;
  std::unique_ptr<Atom> Clone() const override { return std::make_unique<SampleSizeAtom>(*this); }

  uint32_t SampleCount() const { return sampleCount_; }
  // The size of a sample (zero-based); kAtomNotFound beyond the last.
  uint32_t SampleSize(uint64_t sampleIndex, uint32_t& size) const;
  uint32_t ConstantSize() const { return constantSize_; }
  void SetConstantSize(uint32_t size, uint32_t count) { constantSize_ = size; sampleCount_ = count; sizes_.clear(); }
  // Adds samples; the table keeps one size for all while every size is the same.
  void AppendSizes(const std::vector<uint32_t>& sizes);
  void SetSizes(std::vector<uint32_t> sizes) {
    constantSize_ = 0;
    sizes_ = std::move(sizes);
    sampleCount_ = static_cast<uint32_t>(sizes_.size());
  }

 protected:
  uint64_t FieldsSize() const override { return 8 + (constantSize_ ? 0 : sizes_.size() * 4); }
  void WriteFields(ByteWriter& out) const override;
  uint32_t ReadFields(ByteReader& in) override;

 private:
  uint32_t constantSize_ = 0;
  uint32_t sampleCount_ = 0;
  std::vector<uint32_t> sizes_;
};

}  // namespace MovaraQuickTime64Atom
