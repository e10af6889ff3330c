#pragma once
// The base of sample descriptions: six reserved bytes and the data reference index in front of
// each kind's own fields, then child atoms.

#include <array>

#include "ZelvoMetadata/QuickTime/ContainerAtom.h"

namespace MovaraQuickTime64Atom {

class SampleDescription : public ContainerAtom {
 public:
  uint16_t dataReferenceIndex = 1;

 protected:
  explicit SampleDescription(FourCC format) : ContainerAtom(format) {}
  SampleDescription(const SampleDescription&) = default;

  static constexpr uint64_t kEntryFieldsSize = 8;
  void WriteEntryFields(ByteWriter& out) const;
  // kAtomUnsupported when the eight bytes are not there.
  uint32_t ReadEntryFields(ByteReader& in);

 private:
  std::array<uint8_t, 6> reserved_{};
};

}  // namespace MovaraQuickTime64Atom
