#pragma once
// 'elst': the edits of a track, in the 32-bit (version 0) or 64-bit (version 1) entry form.

#include <vector>

#include "ZelvoMetadata/QuickTime/EditListTableEntry.h"
#include "ZelvoMetadata/QuickTime/FullLeafAtom.h"

namespace MovaraQuickTime64Atom {

class EditListAtom : public FullLeafAtom {
 public:
  EditListAtom() : FullLeafAtom(MakeFourCC("elst")) {}
  EditListAtom(const EditListAtom&) = default;
  std::unique_ptr<Atom> Clone() const override { return std::make_unique<EditListAtom>(*this); }

  const std::vector<EditListTableEntry>& Entries() const { return entries_; }
  std::vector<EditListTableEntry>& MutableEntries() { return entries_; }
  // Fills an empty list with its one entry; kAtomNotApplicable when it already has entries. The
  // rate is stored as trunc(rate × 65536).
  uint32_t SetEditListTableEntryValues(uint64_t trackDuration, int64_t mediaTime, double mediaRate);

 protected:
  uint64_t FieldsSize() const override { return 4 + entries_.size() * (Version() == 1 ? 20 : EditListTableEntry::Size()); }
  void WriteFields(ByteWriter& out) const override;
  uint32_t ReadFields(ByteReader& in) override;

 private:
  std::vector<EditListTableEntry> entries_;
};

}  // namespace MovaraQuickTime64Atom
