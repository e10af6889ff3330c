#pragma once
// 'mdhd': a track's media times, time scale, duration (media time units), language and quality.

#include "ZelvoMetadata/QuickTime/FullLeafAtom.h"

namespace MovaraQuickTime64Atom {

class MediaHeaderAtom : public FullLeafAtom {
 public:
  MediaHeaderAtom();
  MediaHeaderAtom(const MediaHeaderAtom&) = default;
  std::unique_ptr<Atom> Clone() const override { return std::make_unique<MediaHeaderAtom>(*this); }

  uint64_t creationTime = 0;
  uint64_t modificationTime = 0;
  uint32_t timeScale = 0;
  uint64_t duration = 0;
  uint16_t language = 0x55C4;  // 'und'
  uint16_t quality = 0;

 protected:
  uint64_t FieldsSize() const override { return Version() == 1 ? 32 : 20; }
  void WriteFields(ByteWriter& out) const override;
  uint32_t ReadFields(ByteReader& in) override;
};

}  // namespace MovaraQuickTime64Atom
