/*
 * Keeps the dependency bytes as a plain vector, uninterpreted, and copies them in and out as one
 * block. The layout has no count field, so the vector's length alone sets the size written.
 */
#pragma once
// 'sdtp': one dependency byte per sample.

#include <vector>

#include "ZelvoMetadata/QuickTime/FullLeafAtom.h"

namespace MovaraQuickTime64Atom {

class SampleDependencyAtom : public FullLeafAtom {
 public:
  SampleDependencyAtom() : FullLeafAtom(MakeFourCC("sdtp")) {}
  SampleDependencyAtom(const SampleDependencyAtom&) = default;
  std::unique_ptr<Atom> Clone() const override { return std::make_unique<SampleDependencyAtom>(*this); }

  std::vector<uint8_t> dependencies;

 protected:
  uint64_t FieldsSize() const override { return dependencies.size(); }
  void WriteFields(ByteWriter& out) const override { out.writeBytes(dependencies); }
  // Takes whatever is left in the reader as entries, so 25 remaining bytes mean 25 samples, and
  // none leave the vector empty.
  uint32_t ReadFields(ByteReader& in) override {
    auto bytes = *in.readBytes(in.remaining());
    dependencies.assign(bytes.begin(), bytes.end());
    return kAtomOK;
  }
};

}  // namespace MovaraQuickTime64Atom
