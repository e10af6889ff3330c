/*
 * Gives a track its single edit at normal speed, from media time 0 unless told otherwise,
 * appending the edit list first when there is none.
 */
#include "ZelvoMetadata/QuickTime/EditAtom.h"

namespace MovaraQuickTime64Atom {

uint32_t EditAtom::SetDuration(uint64_t duration) { return SetDuration(duration, 0); }

uint32_t EditAtom::SetDuration(uint64_t duration, int64_t mediaTime) {
  EditListAtom* list = EditList();
  if (!list) list = static_cast<EditListAtom*>(AppendChild(std::make_unique<EditListAtom>()));
  return list->SetEditListTableEntryValues(duration, mediaTime, 1.0);
}

}  // namespace MovaraQuickTime64Atom
