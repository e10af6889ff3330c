#pragma once
// 'minf': a track's media information: its media header, data handler and sample table. One
// subclass per media kind (video, sound, and the base form for time code and telemetry) says which
// media it describes.

#include "ZelvoMetadata/QuickTime/ContainerAtom.h"
#include "ZelvoMetadata/QuickTime/SampleTableAtom.h"

namespace MovaraQuickTime64Atom {

class MediaInformationAtom : public ContainerAtom {
 public:
  // The handler subtype of the media ('vide', 'soun', 'tmcd', 'meta'...).
  FourCC MediaType() const { return mediaType_; }
  SampleTableAtom* SampleTable() const { return Find<SampleTableAtom>(); }
  // Attaches a new, empty sample table for the media type when there is none.
  SampleTableAtom* EnsureSampleTable();

  uint32_t GetSampleCount(uint32_t& count) const;

 protected:
  MediaInformationAtom(FourCC mediaType) : ContainerAtom(MakeFourCC("minf")), mediaType_(mediaType) {}
  MediaInformationAtom(const MediaInformationAtom&) = default;
  // The children of a new media information atom: a media header of `headerType` with that
  // payload, a data handler and an empty sample table.
  void AddDefaultChildren(FourCC headerType, std::vector<uint8_t> headerPayload);

 private:
  FourCC mediaType_;
};

}  // namespace MovaraQuickTime64Atom
