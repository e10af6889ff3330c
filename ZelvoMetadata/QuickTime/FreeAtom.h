#pragma once
// 'free': padding of a chosen total size (header included), written as zeros. An 8-byte free
// atom is only a header, which a tight layout needs.

#include "ZelvoMetadata/IO/GenericBuffer.h"
#include "ZelvoMetadata/QuickTime/Atom.h"

namespace MovaraQuickTime64Atom {

class FreeAtom : public Atom {
 public:
  FreeAtom() : Atom(MakeFourCC("free")) {}
  std::unique_ptr<Atom> Clone() const override { return std::make_unique<FreeAtom>(*this); }

  // The total size, header included; below 8 is refused (kAtomBadArgument). Totals of 2^32 and
  // more take the 16-byte header.
  uint32_t SetSize(uint64_t total);
  uint32_t Write(GenericBuffer& buffer) const;

  uint64_t PayloadSize() const override { return payload_; }
  void WritePayload(ByteWriter& out) const override { out.writeBytes(platform::Bytes(payload_, 0)); }
  uint32_t ReadPayload(ByteReader& payload, AtomParser&) override;

 private:
  uint64_t payload_ = 0;
};

}  // namespace MovaraQuickTime64Atom
