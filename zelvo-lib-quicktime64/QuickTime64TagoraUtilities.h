#pragma once
// Trims a movie's highlight tags to a time window (start and end in seconds, both included): the
// tag atom's list and the TPLK entries of the telemetry payload, re-based to the window's start.
// Results follow the QuickTime utilities' rule; a trim that fails changes nothing.

#include <cstdint>

#include "ZelvoMetadata/QuickTime/TypedPayloadAtom.h"
#include "ZelvoMetadata/QuickTime/UserDataAtom.h"
#include "ZelvoMetadata/QuickTime/ZelvoTagoraTagAtom.h"

class QuickTime64TagoraUtilities {
 public:
  static uint32_t TrimTpmkTagoras(MovaraQuickTime64Atom::ZelvoTagoraTagAtom* tags, double start, double end);
  // Rewrites the TPLK item of the telemetry payload in place with the entries in the window; the
  // payload keeps its length, and the space of the dropped entries stays inside the item's nests
  // as zero padding, which a telemetry reader steps over.
  static uint32_t TrimZvmfTagoras(MovaraQuickTime64Atom::ZelvoZVMFAtom* zvmf, double start, double end);
  // The tag atom, then the telemetry payload, of the user data (each when present).
  static uint32_t TrimUdtaTagoras(MovaraQuickTime64Atom::UserDataAtom* userData, double start, double end);
};
