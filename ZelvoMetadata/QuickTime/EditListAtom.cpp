/*
 * Fills, reads and writes the edit list, with the atom's version choosing the entry width for the
 * whole table.
 */
#include "ZelvoMetadata/QuickTime/EditListAtom.h"

namespace MovaraQuickTime64Atom {

uint32_t EditListAtom::SetEditListTableEntryValues(uint64_t trackDuration, int64_t mediaTime, double mediaRate) {
  if (!entries_.empty()) return kAtomNotApplicable;
  // The step through a signed integer keeps negative rates defined: 1.0 becomes 0x00010000 and
  // −1.0 becomes 0xFFFF0000.
  entries_.push_back({trackDuration, mediaTime, static_cast<uint32_t>(static_cast<int64_t>(mediaRate * 65536.0))});
  // Values beyond 32 bits need the 64-bit entry form.
  if (trackDuration > UINT32_MAX || mediaTime > INT32_MAX || mediaTime < INT32_MIN) SetVersion(1);
  return kAtomOK;
}

void EditListAtom::WriteFields(ByteWriter& out) const {
  out.writeU32BE(static_cast<uint32_t>(entries_.size()));
  for (const auto& e : entries_) {
    if (Version() == 1) {
      out.writeU64BE(e.trackDuration);
      out.writeU64BE(static_cast<uint64_t>(e.mediaTime));
    } else {
      out.writeU32BE(static_cast<uint32_t>(e.trackDuration));
      // An empty edit's −1 goes out as 0xFFFFFFFF and is sign-extended back to −1 on reading.
      out.writeU32BE(static_cast<uint32_t>(static_cast<int32_t>(e.mediaTime)));
    }
    out.writeU32BE(e.mediaRate);
  }
}

uint32_t EditListAtom::ReadFields(ByteReader& in) {
  // Only versions 0 and 1 have an entry layout here; another version would be cut at the wrong
  // places.
  if (Version() > 1) return kAtomUnsupported;
  auto count = in.readU32BE();
  // 8 + 8 + 4 bytes for version 1, 4 + 4 + 4 for version 0.
  uint64_t entrySize = Version() == 1 ? 20 : 12;
  if (!count || !in.canRead(*count * entrySize)) return kAtomUnsupported;
  entries_.resize(*count);
  for (auto& e : entries_) {
    if (Version() == 1) {
      e.trackDuration = *in.readU64BE();
      e.mediaTime = *in.readI64BE();
    } else {
      e.trackDuration = *in.readU32BE();
      e.mediaTime = *in.readI32BE();
    }
    e.mediaRate = *in.readU32BE();
  }
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
