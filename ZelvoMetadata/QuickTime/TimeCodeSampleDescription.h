#pragma once
// 'tmcd' sample description: flags (bit 0 drop-frame), time scale, frame duration, frames per
// second and the reel name ('name' child).

#include <array>

#include "ZelvoMetadata/QuickTime/SampleDescription.h"
#include "ZelvoMetadata/QuickTime/NameAtom.h"

namespace MovaraQuickTime64Atom {

class TimeCodeSampleDescription : public SampleDescription {
 public:
  static constexpr uint32_t kDropFrame = 0x1;

  TimeCodeSampleDescription() : SampleDescription(MakeFourCC("tmcd")) {}
  TimeCodeSampleDescription(const TimeCodeSampleDescription&) = default;
  std::unique_ptr<Atom> Clone() const override { return std::make_unique<TimeCodeSampleDescription>(*this); }

  NameAtom* ReelName() const { return Find<NameAtom>(); }
  // Replaces the reel name (empty for a null text).
  void SetReelName(const char* text);

  uint32_t reserved2 = 0;
  uint32_t flags = 0;
  uint32_t timeScale = 0;
  uint32_t frameDuration = 0;
  uint8_t numberOfFrames = 0;
  uint8_t reserved3 = 0;

 protected:
  uint64_t FieldsSize() const override { return 26; }
  void WriteFields(ByteWriter& out) const override;
  uint32_t ReadFields(ByteReader& in, AtomParser&) override;
};

}  // namespace MovaraQuickTime64Atom
