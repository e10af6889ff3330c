/*
 * Carries the fixed 26 bytes of a time code sample entry to and from a stream, and replaces its
 * reel name child.
 */
#include "ZelvoMetadata/QuickTime/TimeCodeSampleDescription.h"

namespace MovaraQuickTime64Atom {

void TimeCodeSampleDescription::SetReelName(const char* text) {
  // Removing the old children first leaves a single 'name', even after repeated calls.
  RemoveChildren(MakeFourCC("name"));
  AppendChild(std::make_unique<NameAtom>(text ? std::string(text) : std::string()));
}

void TimeCodeSampleDescription::WriteFields(ByteWriter& out) const {
  WriteEntryFields(out);
  out.writeU32BE(reserved2);
  out.writeU32BE(flags);
  out.writeU32BE(timeScale);
  out.writeU32BE(frameDuration);
  out.writeU8(numberOfFrames);
  out.writeU8(reserved3);
}

uint32_t TimeCodeSampleDescription::ReadFields(ByteReader& in, AtomParser&) {
  // One check for the full size, shared entry fields included, covers the dereferences below.
  if (!in.canRead(FieldsSize())) return kAtomUnsupported;
  if (ReadEntryFields(in)) return kAtomUnsupported;
  reserved2 = *in.readU32BE();
  flags = *in.readU32BE();
  timeScale = *in.readU32BE();
  frameDuration = *in.readU32BE();
  numberOfFrames = *in.readU8();
  reserved3 = *in.readU8();
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
