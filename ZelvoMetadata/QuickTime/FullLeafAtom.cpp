/*
 * Wraps a subclass's fields between the version and flags in front and any leftover bytes behind,
 * which are kept for writing back.
 */
#include "ZelvoMetadata/QuickTime/FullLeafAtom.h"

namespace MovaraQuickTime64Atom {

void FullLeafAtom::WritePayload(ByteWriter& out) const {
  out.writeU8(version_);
  out.writeUIntBE(flags_, 3);
  WriteFields(out);
  out.writeBytes(trailer_);
}

void FullLeafAtom::WriteVersioned(ByteWriter& out, uint64_t value) const {
  if (version_ == 1) out.writeU64BE(value);
  else out.writeU32BE(static_cast<uint32_t>(value));
}

// Yields 0 when the bytes run out, so a caller cannot tell a short payload from a stored zero.
uint64_t FullLeafAtom::ReadVersioned(ByteReader& in) const {
  return version_ == 1 ? in.readU64BE().value_or(0) : in.readU32BE().value_or(0);
}

uint32_t FullLeafAtom::ReadPayload(ByteReader& payload, AtomParser&) {
  auto version = payload.readU8();
  auto flags = payload.readUIntBE(3);
  if (!version || !flags) return kAtomUnsupported;
  // Stored before ReadFields runs, because subclasses choose field widths by version.
  version_ = *version;
  flags_ = *flags;
  if (uint32_t status = ReadFields(payload)) return status;
  auto rest = payload.readBytes(payload.remaining());
  trailer_.assign(rest->begin(), rest->end());
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
