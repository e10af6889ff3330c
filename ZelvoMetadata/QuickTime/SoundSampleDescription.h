#pragma once
// A sound sample description ('mp4a', 'lpcm', 'twos', 'sowt'...) in the QuickTime forms 0, 1 and
// 2, with children such as the compression configuration ('esds') and spatial audio ('SA3D').
// The endianness value is 2 for big-endian samples and 1 otherwise.

#include <array>

#include "ZelvoMetadata/QuickTime/SampleDescription.h"
#include "ZelvoMetadata/QuickTime/TypedPayloadAtom.h"

namespace MovaraQuickTime64Atom {

class SoundSampleDescription : public SampleDescription {
 public:
  explicit SoundSampleDescription(FourCC format) : SampleDescription(format) {}
  SoundSampleDescription(const SoundSampleDescription&) = default;
  std::unique_ptr<Atom> Clone() const override { return std::make_unique<SoundSampleDescription>(*this); }

  FourCC DataFormat() const { return Type(); }
  GenericSoundCompressionAtom* SoundCompression() const { return Find<GenericSoundCompressionAtom>(); }
  SA3DAtom* SpatialAudio() const { return Find<SA3DAtom>(); }

  uint32_t Channels() const { return version == 2 ? v2Channels : numberOfChannels; }
  uint16_t BitsPerSample() const { return version == 2 ? static_cast<uint16_t>(v2BitsPerChannel) : sampleSize; }
  uint32_t BytesPerSample() const;
  // Samples per second: the 16.16 rate through a float, or the double of the version 2 form.
  double SampleRate() const;
  // Media time units per packet, from the version 1 and 2 forms; 0 when the description says none.
  uint32_t SampleDuration() const;
  uint32_t Endianness() const;

  uint16_t version = 0;
  uint16_t revisionLevel = 0;
  uint32_t vendor = 0;
  uint16_t numberOfChannels = 2;
  uint16_t sampleSize = 16;
  int16_t compressionID = 0;
  uint16_t packetSize = 0;
  uint32_t sampleRate = 0;  // 16.16
  // Version 1.
  uint32_t samplesPerPacket = 0;
  uint32_t bytesPerPacket = 0;
  uint32_t bytesPerFrame = 0;
  uint32_t bytesPerSample = 0;
  // Version 2.
  uint32_t sizeOfStructOnly = 72;
  double v2SampleRate = 0;
  uint32_t v2Channels = 0;
  uint32_t always7F000000 = 0x7F000000;
  uint32_t v2BitsPerChannel = 0;
  uint32_t formatSpecificFlags = 0;
  uint32_t constBytesPerAudioPacket = 0;
  uint32_t constLPCMFramesPerAudioPacket = 0;

 protected:
  uint64_t FieldsSize() const override { return version == 2 ? 64 : version == 1 ? 44 : 28; }
  void WriteFields(ByteWriter& out) const override;
  uint32_t ReadFields(ByteReader& in, AtomParser&) override;
};

}  // namespace MovaraQuickTime64Atom
