/*
 * Handles the eight bytes common to sample descriptions, for derived kinds to call ahead of their
 * own fields.
 */
#include "ZelvoMetadata/QuickTime/SampleDescription.h"

#include <algorithm>

namespace MovaraQuickTime64Atom {

void SampleDescription::WriteEntryFields(ByteWriter& out) const {
  out.writeBytes(reserved_);
  out.writeU16BE(dataReferenceIndex);
}

uint32_t SampleDescription::ReadEntryFields(ByteReader& in) {
  auto reserved = in.readBytes(reserved_.size());
  auto index = in.readU16BE();
  // Both reads are checked before anything is stored, so a failure leaves the entry unchanged.
  if (!reserved || !index) return kAtomUnsupported;
  std::copy(reserved->begin(), reserved->end(), reserved_.begin());
  dataReferenceIndex = *index;
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
