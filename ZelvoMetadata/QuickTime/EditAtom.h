#pragma once
// 'edts': holds a track's edit list.

#include "ZelvoMetadata/QuickTime/ContainerAtom.h"
#include "ZelvoMetadata/QuickTime/EditListAtom.h"

namespace MovaraQuickTime64Atom {

class EditAtom : public ContainerAtom {
 public:
  EditAtom() : ContainerAtom(MakeFourCC("edts")) {}
  EditAtom(const EditAtom&) = default;
  std::unique_ptr<Atom> Clone() const override { return std::make_unique<EditAtom>(*this); }

  EditListAtom* EditList() const { return Find<EditListAtom>(); }
  // Creates the edit list when missing and adds the edit (duration, 0 or `mediaTime`, rate 1.0);
  // the edit list's status (kAtomNotApplicable when it already holds an edit).
  uint32_t SetDuration(uint64_t duration);
  uint32_t SetDuration(uint64_t duration, int64_t mediaTime);
};

}  // namespace MovaraQuickTime64Atom
