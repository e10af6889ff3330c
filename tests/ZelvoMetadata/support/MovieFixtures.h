#pragma once
// Movie fixtures for the metadata and 360° SDK tests: movies made by Debian's ffmpeg (tests that
// need it skip when it is absent; command runs and temporary folders come from support/TestTools),
// and movie atom trees built in memory with chosen tracks.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ZelvoMetadata/QuickTime/MovieAtom.h"
#include "support/TestTools.h"

namespace testsupport {

// One second of 64×48 H.264 at 30 fps with AAC sound (unless `withSound` is false), made by ffmpeg;
// `extra` goes before the output name. False when ffmpeg is missing or fails.
bool MakeTestMovie(const std::filesystem::path& path, bool withSound = true, const std::string& extra = "");

// Handler subtypes of the tracks.
inline constexpr MovaraQuickTime64Atom::FourCC kVide = MovaraQuickTime64Atom::MakeFourCC("vide");
inline constexpr MovaraQuickTime64Atom::FourCC kSoun = MovaraQuickTime64Atom::MakeFourCC("soun");
inline constexpr MovaraQuickTime64Atom::FourCC kTmcd = MovaraQuickTime64Atom::MakeFourCC("tmcd");
inline constexpr MovaraQuickTime64Atom::FourCC kMeta = MovaraQuickTime64Atom::MakeFourCC("meta");

// A track of a movie atom built in memory.
struct TrackOptions {
  TrackOptions(MovaraQuickTime64Atom::FourCC subtype = MovaraQuickTime64Atom::MakeFourCC("vide"), uint32_t trackID = 1,
            uint32_t samples = 10, uint32_t sampleDuration = 1001, uint32_t timeScale = 30000)
      : subtype(subtype), trackID(trackID), samples(samples), sampleDuration(sampleDuration), timeScale(timeScale) {}

  MovaraQuickTime64Atom::FourCC subtype;
  uint32_t trackID;
  uint32_t samples;
  uint32_t sampleDuration;
  uint32_t timeScale;
  std::string handlerName;
  // Track IDs this track's 'tmcd' reference names.
  std::vector<uint32_t> timeCodeReferences;
};

std::unique_ptr<MovaraQuickTime64Atom::TrackAtom> MakeTrack(const TrackOptions& options);
MovaraQuickTime64Atom::MovieAtom MakeMovie(const std::vector<TrackOptions>& tracks);

// The bytes of an atom: a 32-bit size, the type, the payload.
std::vector<uint8_t> AtomBytes(const char (&type)[5], const std::vector<uint8_t>& payload);
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts);
std::vector<uint8_t> BigEndian32(uint32_t value);

}  // namespace testsupport
