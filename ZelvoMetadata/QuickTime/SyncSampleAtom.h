/*
 * Models an atom whose content is a plain list of sample numbers, open to direct edits. Size,
 * writer and reader all work from that list, so there is no separate count to keep in step.
 */
#pragma once
// 'stss': the one-based numbers of the sync (key) samples.

#include <vector>

#include "ZelvoMetadata/QuickTime/FullLeafAtom.h"

namespace MovaraQuickTime64Atom {

class SyncSampleAtom : public FullLeafAtom {
 public:
  SyncSampleAtom() : FullLeafAtom(MakeFourCC("stss")) {}
  SyncSampleAtom(const SyncSampleAtom&) = default;
  std::unique_ptr<Atom> Clone() const override { return std::make_unique<SyncSampleAtom>(*this); }

  std::vector<uint32_t> sampleNumbers;

 protected:
  // Must match what WriteFields emits: three numbers take 4 + 3 * 4 = 16 bytes.
  uint64_t FieldsSize() const override { return 4 + sampleNumbers.size() * 4; }
  void WriteFields(ByteWriter& out) const override;
  uint32_t ReadFields(ByteReader& in) override;
};

}  // namespace MovaraQuickTime64Atom
