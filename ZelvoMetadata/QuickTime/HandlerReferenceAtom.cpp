/*
 * Builds, reads and writes the handler atom, whose name sits in one byte buffer exactly as stored.
 * A name given to the constructor goes in as a Pascal string, while one read from a file may be
 * either kind. Name() strips the length byte from what PascalName() makes of that buffer.
 */
#include "ZelvoMetadata/QuickTime/HandlerReferenceAtom.h"

#include <algorithm>

namespace MovaraQuickTime64Atom {

HandlerReferenceAtom::HandlerReferenceAtom() : FullLeafAtom(MakeFourCC("hdlr")) {}

HandlerReferenceAtom::HandlerReferenceAtom(FourCC componentType, FourCC subtype, const std::string& name)
    : FullLeafAtom(MakeFourCC("hdlr")), componentType_(componentType), subtype_(subtype) {
  // One length byte can count no further than 255, so a 300-character name is cut to its first
  // 255. An empty name still stores a 0 byte, which makes HasName() true.
  size_t length = std::min<size_t>(name.size(), 255);
  nameBytes_.push_back(static_cast<uint8_t>(length));
  nameBytes_.insert(nameBytes_.end(), name.begin(), name.begin() + static_cast<ptrdiff_t>(length));
}

std::string HandlerReferenceAtom::Name() const {
  auto pascal = PascalName();
  return pascal.empty() ? std::string() : std::string(pascal.begin() + 1, pascal.end());
}

std::vector<uint8_t> HandlerReferenceAtom::PascalName() const {
  if (nameBytes_.empty()) return {};
  // A length byte that covers exactly the rest is a Pascal string; anything else is a C string
  // (its text ends at the first NUL).
  if (nameBytes_[0] == nameBytes_.size() - 1 && nameBytes_[0] != 0) return nameBytes_;
  // "abc" and a NUL come out as 3, 'a', 'b', 'c'. Text without a NUL runs to the end of the
  // buffer, up to 255 bytes.
  auto end = std::find(nameBytes_.begin(), nameBytes_.end(), 0);
  size_t length = std::min<size_t>(static_cast<size_t>(end - nameBytes_.begin()), 255);
  std::vector<uint8_t> pascal{static_cast<uint8_t>(length)};
  pascal.insert(pascal.end(), nameBytes_.begin(), nameBytes_.begin() + static_cast<ptrdiff_t>(length));
  return pascal;
}

void HandlerReferenceAtom::WriteFields(ByteWriter& out) const {
  out.writeU32BE(componentType_);
  out.writeU32BE(subtype_);
  out.writeU32BE(manufacturer_);
  out.writeU32BE(componentFlags_);
  out.writeU32BE(componentFlagsMask_);
  out.writeBytes(nameBytes_);
}

uint32_t HandlerReferenceAtom::ReadFields(ByteReader& in) {
  // Covers the five 32-bit fields dereferenced below. The name then takes whatever remains,
  // possibly nothing.
  if (!in.canRead(20)) return kAtomUnsupported;
  componentType_ = *in.readU32BE();
  subtype_ = *in.readU32BE();
  manufacturer_ = *in.readU32BE();
  componentFlags_ = *in.readU32BE();
  componentFlagsMask_ = *in.readU32BE();
  auto name = *in.readBytes(in.remaining());
  nameBytes_.assign(name.begin(), name.end());
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
