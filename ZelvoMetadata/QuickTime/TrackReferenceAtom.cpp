/*
 * Treats the ID lists of the reference children as one continuous list.
 */
#include "ZelvoMetadata/QuickTime/TrackReferenceAtom.h"

namespace MovaraQuickTime64Atom {

uint32_t TrackReferenceAtom::GetReferenceInfo(uint32_t j, FourCC* type, uint32_t* trackID) const {
  if (!type || !trackID) return kAtomNotFound;
  *type = 0;
  *trackID = 0;
  uint64_t index = j;
  for (auto* reference : FindAll<TrackReferenceTypeAtom>()) {
    if (index < reference->trackIDs.size()) {
      *type = reference->Type();
      *trackID = reference->trackIDs[index];
      return kAtomOK;
    }
    // With lists of 2 and 3 IDs, j = 3 becomes index 1 of the second list.
    index -= reference->trackIDs.size();
  }
  return kAtomNotFound;
}

}  // namespace MovaraQuickTime64Atom
