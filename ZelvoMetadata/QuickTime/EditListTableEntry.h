#pragma once
// One edit of an edit list: a stretch of the track (movie time units) that plays the media from
// `mediaTime` (media time units; −1 is an empty edit) at `mediaRate` (16.16 fixed point).

#include <cstdint>

namespace MovaraQuickTime64Atom {

struct EditListTableEntry {
  uint64_t trackDuration = 0;
  int64_t mediaTime = 0;
  uint32_t mediaRate = 0x00010000;

  // Bytes of an entry in the 32-bit form.
  static constexpr uint32_t Size() { return 12; }
  bool operator==(const EditListTableEntry&) const = default;
};

}  // namespace MovaraQuickTime64Atom
