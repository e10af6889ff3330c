#pragma once
// The properties of one video track of an open movie, in plain form, for the trim, merge and
// similarity operations. A value: copies duplicate the codec configurations.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ZelvoMetadata/IO/SyncFileReader.h"
#include "ZelvoMetadata/QuickTime/CompositionOffsetAtom.h"
#include "ZelvoMetadata/QuickTime/TimeToSampleAtom.h"
#include "ZelvoMetadata/QuickTime/TypedPayloadAtom.h"
#include "zelvo-lib-quicktime64/QuickTimeReader.h"

class QuickTimeVideoTrackInfo {
 public:
  QuickTimeVideoTrackInfo() = default;
  virtual ~QuickTimeVideoTrackInfo() = default;

  // Reads the video track; stops at the first failure, keeping the fields read so far.
  uint32_t read(QuickTimeReader<SyncFileReader>* reader, uint32_t videoIndex);
  // A track of a camera's file that went through another program gets the camera's codec and
  // handler names back (the HEVC ones when both configurations are present); a track whose
  // handler name still names the maker keeps its names.
  void RestoreZelvoNames();

  uint32_t numberOfFrames = 0;
  uint32_t mediaDuration = 0;
  uint32_t trackDuration = 0;
  uint32_t mediaStart = 0;
  uint32_t timeScale = 0;
  uint32_t sampleDuration = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t horizontalPixelSpacing = 0;
  uint32_t verticalPixelSpacing = 0;
  uint16_t bitDepth = 0;
  uint32_t codecType = 0;
  uint32_t vendor = 0;
  uint16_t codecVersion = 0;
  std::string codecName;
  std::string handlerName;
  std::optional<MovaraQuickTime64Atom::HVCCAtom> hvcC;
  std::optional<MovaraQuickTime64Atom::AVCCAtom> avcC;
  std::set<uint32_t> syncSamples;
  std::vector<MovaraQuickTime64Atom::TimeToSampleEntry> timeToSample;
  uint32_t colorParameterType = MovaraQuickTime64Atom::MakeFourCC("nclx");
  std::vector<MovaraQuickTime64Atom::CompositionOffsetEntry> compositionOffsets;
  std::vector<uint8_t> sampleDependencies;
};
