#pragma once
// Status codes of the atom tree and the QuickTime utilities built on it: 0 is success; the
// QuickTime utilities add kReadSide or kWriteSide to say which side failed, and a code passed up
// keeps the bits it has.

#include <cstdint>

namespace MovaraQuickTime64Atom {

enum AtomStatus : uint32_t {
  kAtomOK = 0,
  kAtomNotFound = 1,       // bad index, missing out argument, track not found
  kAtomMissing = 2,        // a required atom, table or track is missing or of the wrong kind
  kAtomWrongState = 3,     // wrong state, ambiguous track
  kAtomBadArgument = 4,    // bad argument or short buffer
  kAtomOutOfMemory = 5,
  kAtomUnsupported = 6,    // unsupported or incomplete data
  kAtomNotApplicable = 8,  // wrong handler, table already filled; a missing tag atom
  kAtomCannotOpen = 9,
  kAtomWrongMedia = 10,    // media of another kind, a required media child or name missing
};

inline constexpr uint32_t kReadSide = 0x10000;
inline constexpr uint32_t kWriteSide = 0x20000;

// A failure from below marked as the reading side's; 0 stays 0, and a code keeps the bits it has.
constexpr uint32_t ReadSide(uint32_t status) { return status == 0 ? 0 : (status | kReadSide); }

}  // namespace MovaraQuickTime64Atom
