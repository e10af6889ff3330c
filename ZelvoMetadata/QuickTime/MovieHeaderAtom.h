#pragma once
// 'mvhd': the movie's times, time scale, duration, rate, volume, matrix and next track ID.
// Versions 0 (32-bit times) and 1 (64-bit times) are read and written back in their own form.

#include <array>

#include "ZelvoMetadata/QuickTime/FullLeafAtom.h"

namespace MovaraQuickTime64Atom {

// Seconds since midnight, 1904-01-01, GMT: QuickTime's clock.
uint64_t CurrentQuickTimeSeconds();
// The unity matrix: 1.0 in 16.16 in the first two diagonal places, 1.0 in 2.30 in the last.
std::array<uint32_t, 9> UnityMatrix();

class MovieHeaderAtom : public FullLeafAtom {
 public:
  // Creation and modification now, time scale and duration 0, rate and volume 1.0, unity
  // matrix, next track ID 1.
  MovieHeaderAtom();
  std::unique_ptr<Atom> Clone() const override { return std::make_unique<MovieHeaderAtom>(*this); }

  uint64_t creationTime = 0;
  uint64_t modificationTime = 0;
  uint32_t timeScale = 0;
  uint64_t duration = 0;
  uint32_t preferredRate = 0x00010000;
  uint16_t preferredVolume = 0x0100;
  std::array<uint8_t, 10> reserved{};
  std::array<uint32_t, 9> matrix = UnityMatrix();
  // Preview time and duration, poster time, selection time and duration, current time.
  std::array<uint32_t, 6> times{};
  uint32_t nextTrackID = 1;

  MovieHeaderAtom(const MovieHeaderAtom&) = default;

 protected:
  uint64_t FieldsSize() const override { return Version() == 1 ? 108 : 96; }
  void WriteFields(ByteWriter& out) const override;
  uint32_t ReadFields(ByteReader& in) override;
};

}  // namespace MovaraQuickTime64Atom
