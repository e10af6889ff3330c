/*
 * Models the composition offset table as a list of runs, replaced as a whole by the setter and
 * serialized through the hooks of the base class.
 */
#pragma once
// 'ctts': composition offsets as runs of {count, offset}.

#include <vector>

#include "ZelvoMetadata/QuickTime/FullLeafAtom.h"

namespace MovaraQuickTime64Atom {

// One run: `count` consecutive samples share `offset`, so {3, 100} covers three samples. The
// offset is signed and is read back as such.
struct CompositionOffsetEntry {
  uint32_t count = 0;
  int32_t offset = 0;
  bool operator==(const CompositionOffsetEntry&) const = default;
};

class CompositionOffsetAtom : public FullLeafAtom {
 public:
  CompositionOffsetAtom() : FullLeafAtom(MakeFourCC("ctts")) {}
  CompositionOffsetAtom(const CompositionOffsetAtom&) = default;
  std::unique_ptr<Atom> Clone() const override { return std::make_unique<CompositionOffsetAtom>(*this); }

  const std::vector<CompositionOffsetEntry>& Entries() const { return entries_; }
  void SetEntries(std::vector<CompositionOffsetEntry> entries) { entries_ = std::move(entries); }

 protected:
  // Has to match what WriteFields puts out: two runs give 4 + 2 × 8 = 20 bytes.
  uint64_t FieldsSize() const override { return 4 + entries_.size() * 8; }
  void WriteFields(ByteWriter& out) const override;
  uint32_t ReadFields(ByteReader& in) override;

 private:
  std::vector<CompositionOffsetEntry> entries_;
};

}  // namespace MovaraQuickTime64Atom
