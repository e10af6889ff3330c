#pragma once
// 'hdlr': the component type and subtype of a track's media ('vide', 'soun', 'tmcd', 'meta') and
// the component name. QuickTime writes the name as a Pascal string, ISO files as a C string; the
// name is written back in the form it was read, and handed out in the Pascal form (a length byte,
// then the text) whichever it was.

#include <string>
#include <vector>

#include "ZelvoMetadata/QuickTime/FullLeafAtom.h"

namespace MovaraQuickTime64Atom {

class HandlerReferenceAtom : public FullLeafAtom {
 public:
  HandlerReferenceAtom();
  // A media handler of that subtype and name (written as a Pascal string).
  HandlerReferenceAtom(FourCC componentType, FourCC subtype, const std::string& name);
  HandlerReferenceAtom(const HandlerReferenceAtom&) = default;
  std::unique_ptr<Atom> Clone() const override { return std::make_unique<HandlerReferenceAtom>(*this); }

  FourCC ComponentType() const { return componentType_; }
  FourCC ComponentSubtype() const { return subtype_; }
  bool HasName() const { return !nameBytes_.empty(); }
  // The name as a Pascal string: its length byte, then up to 255 bytes of text.
  std::vector<uint8_t> PascalName() const;
  // The name's text.
  std::string Name() const;

 protected:
  uint64_t FieldsSize() const override { return 20 + nameBytes_.size(); }
  void WriteFields(ByteWriter& out) const override;
  uint32_t ReadFields(ByteReader& in) override;

 private:
  FourCC componentType_ = 0;
  FourCC subtype_ = 0;
  uint32_t manufacturer_ = 0;
  uint32_t componentFlags_ = 0;
  uint32_t componentFlagsMask_ = 0;
  std::vector<uint8_t> nameBytes_;  // as stored
};

}  // namespace MovaraQuickTime64Atom
