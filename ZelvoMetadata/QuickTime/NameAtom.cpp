/*
 * Writes and reads a length-prefixed name, carrying along the bytes found after the text so that
 * they are written back unchanged.
 */
#include "ZelvoMetadata/QuickTime/NameAtom.h"

namespace MovaraQuickTime64Atom {

void NameAtom::WritePayload(ByteWriter& out) const {
  // The cast loses nothing: SetText cuts at 65535 bytes and ReadPayload takes a 16-bit length.
  out.writeU16BE(static_cast<uint16_t>(text_.size()));
  out.writeU16BE(language);
  out.writeString(text_);
  out.writeBytes(trailer_);
}

uint32_t NameAtom::ReadPayload(ByteReader& payload, AtomParser&) {
  auto length = payload.readU16BE();
  auto lang = payload.readU16BE();
  if (!length || !lang) return kAtomUnsupported;
  auto text = payload.readBytes(*length);
  if (!text) return kAtomUnsupported;
  language = *lang;
  text_.assign(text->begin(), text->end());
  // A 10-byte payload with length 3 leaves 10 - 4 - 3 = 3 bytes here.
  auto rest = *payload.readBytes(payload.remaining());
  trailer_.assign(rest.begin(), rest.end());
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
