/*
 * Holds a track header as plain public fields that other code sets directly. The three times are
 * kept in 64 bits whatever the version, and the version decides their stored width and so the size
 * of the atom.
 */
#pragma once
// 'tkhd': a track's times, ID, duration (movie time units), layer, volume, matrix and size.

#include <array>

#include "ZelvoMetadata/QuickTime/FullLeafAtom.h"
#include "ZelvoMetadata/QuickTime/MovieHeaderAtom.h"

namespace MovaraQuickTime64Atom {

class TrackHeaderAtom : public FullLeafAtom {
 public:
  TrackHeaderAtom();
  TrackHeaderAtom(const TrackHeaderAtom&) = default;
  std::unique_ptr<Atom> Clone() const override { return std::make_unique<TrackHeaderAtom>(*this); }

  uint64_t creationTime = 0;
  uint64_t modificationTime = 0;
  uint32_t trackID = 0;
  uint32_t reserved1 = 0;
  uint64_t duration = 0;
  uint64_t reserved2 = 0;
  uint16_t layer = 0;
  uint16_t alternateGroup = 0;
  uint16_t volume = 0;
  uint16_t reserved3 = 0;
  std::array<uint32_t, 9> matrix = UnityMatrix();
  uint32_t width = 0;   // 16.16
  uint32_t height = 0;  // 16.16

 protected:
  // Version 1 widens three time fields from 4 to 8 bytes: 80 + 3 * 4 = 92.
  uint64_t FieldsSize() const override { return Version() == 1 ? 92 : 80; }
  void WriteFields(ByteWriter& out) const override;
  uint32_t ReadFields(ByteReader& in) override;
};

}  // namespace MovaraQuickTime64Atom
