#pragma once
// 'stsd': the sample descriptions of a track, one child per description, for one media type
// (the track's handler subtype).

#include "ZelvoMetadata/QuickTime/ContainerAtom.h"

namespace MovaraQuickTime64Atom {

class SampleDescriptionAtom : public ContainerAtom {
 public:
  explicit SampleDescriptionAtom(FourCC mediaType) : ContainerAtom(MakeFourCC("stsd")), mediaType_(mediaType) {}
  SampleDescriptionAtom(const SampleDescriptionAtom&) = default;
  std::unique_ptr<Atom> Clone() const override { return std::make_unique<SampleDescriptionAtom>(*this); }

  FourCC MediaType() const { return mediaType_; }
  uint32_t EntryCount() const { return static_cast<uint32_t>(Children().size()); }
  Atom* FirstEntry() const { return Children().empty() ? nullptr : Children().front().get(); }

 protected:
  uint64_t FieldsSize() const override { return 8; }
  void WriteFields(ByteWriter& out) const override;
  uint32_t ReadFields(ByteReader& in, AtomParser&) override;

 private:
  FourCC mediaType_;
  uint8_t version_ = 0;
  uint32_t flags_ = 0;
};

}  // namespace MovaraQuickTime64Atom
