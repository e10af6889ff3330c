#pragma once
// A video sample description ('avc1', 'hvc1', 'hev1', 'mp4v'...): the image description fields
// and children such as the codec configuration ('avcC', 'hvcC'), pixel aspect ('pasp') and colour
// ('colr').

#include <array>
#include <string>

#include "ZelvoMetadata/QuickTime/SampleDescription.h"
#include "ZelvoMetadata/QuickTime/TypedPayloadAtom.h"

namespace MovaraQuickTime64Atom {

class VideoSampleDescription : public SampleDescription {
 public:
  explicit VideoSampleDescription(FourCC format) : SampleDescription(format) {}
  VideoSampleDescription(const VideoSampleDescription&) = default;
  std::unique_ptr<Atom> Clone() const override { return std::make_unique<VideoSampleDescription>(*this); }

  FourCC DataFormat() const { return Type(); }
  AVCCAtom* AVCC() const { return Find<AVCCAtom>(); }
  HVCCAtom* HVCC() const { return Find<HVCCAtom>(); }
  // From 'pasp'; 1 and 1 without one.
  void PixelSpacing(uint32_t& horizontal, uint32_t& vertical) const;
  // The type of the 'colr' child ('nclx', 'nclc'...); 0 without one.
  FourCC ColorParameterType() const;
  // Sets the type of the 'colr' child, making one (BT.709) when missing.
  void SetColorParameterType(FourCC type);
  // The compressor name's text (a Pascal string of up to 31 bytes).
  std::string CompressorName() const;

  uint16_t version = 0;
  uint16_t revisionLevel = 0;
  uint32_t vendor = 0;
  uint32_t temporalQuality = 0;
  uint32_t spatialQuality = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint32_t horizontalResolution = 0x00480000;  // 72 dpi
  uint32_t verticalResolution = 0x00480000;
  uint32_t dataSize = 0;
  uint16_t frameCount = 1;
  std::array<uint8_t, 32> compressorName{};
  uint16_t depth = 24;
  int16_t colorTableID = -1;

 protected:
  uint64_t FieldsSize() const override { return 78; }
  void WriteFields(ByteWriter& out) const override;
  uint32_t ReadFields(ByteReader& in, AtomParser&) override;
};

}  // namespace MovaraQuickTime64Atom
