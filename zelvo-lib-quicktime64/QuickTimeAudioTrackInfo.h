#pragma once
// The properties of one sound track of an open movie, in plain form. A value: copies duplicate
// the compression configuration and the spatial-audio atom.

#include <cstdint>
#include <optional>
#include <vector>

#include "ZelvoMetadata/IO/SyncFileReader.h"
#include "ZelvoMetadata/QuickTime/CompositionOffsetAtom.h"
#include "ZelvoMetadata/QuickTime/TimeToSampleAtom.h"
#include "ZelvoMetadata/QuickTime/TypedPayloadAtom.h"
#include "zelvo-lib-quicktime64/QuickTimeReader.h"

class QuickTimeAudioTrackInfo {
 public:
  QuickTimeAudioTrackInfo() = default;
  virtual ~QuickTimeAudioTrackInfo() = default;

  // Reads the sound track; stops at the first failure, keeping the fields read so far.
  uint32_t read(QuickTimeReader<SyncFileReader>* reader, uint32_t soundIndex);

  uint32_t numberOfSamples = 0;
  uint32_t mediaDuration = 0;
  uint32_t trackDuration = 0;
  uint32_t mediaStart = 0;
  uint32_t timeScale = 0;
  uint32_t sampleRate = 0;
  uint32_t sampleDuration = 0;
  uint32_t channels = 0;
  uint32_t bytesPerSample = 0;
  uint16_t bitsPerSample = 0;
  uint32_t dataFormat = 0;
  // 2 for big-endian samples, else 1; handed back unchanged when a track is made from this.
  uint32_t endianness = 1;
  std::vector<MovaraQuickTime64Atom::TimeToSampleEntry> timeToSample;
  std::vector<MovaraQuickTime64Atom::CompositionOffsetEntry> compositionOffsets;
  std::optional<MovaraQuickTime64Atom::GenericSoundCompressionAtom> soundDescriptionExtension;
  std::optional<MovaraQuickTime64Atom::SA3DAtom> spatialAudio;
};
