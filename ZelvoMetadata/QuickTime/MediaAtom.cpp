/*
 * Swaps in media information and reduces a time-code track to one sample.
 */
#include "ZelvoMetadata/QuickTime/MediaAtom.h"

#include "ZelvoMetadata/QuickTime/BaseMediaInformationAtom.h"

namespace MovaraQuickTime64Atom {

MediaInformationAtom* MediaAtom::SetMediaInformation(std::unique_ptr<MediaInformationAtom> minf) {
  return static_cast<MediaInformationAtom*>(ReplaceChild(std::move(minf)));
}

uint32_t MediaAtom::FinalizeTimeCode(uint64_t duration) {
  // The cast maps a null and another media kind alike to null, so both answer kAtomWrongMedia.
  auto* minf = dynamic_cast<BaseMediaInformationAtom*>(MediaInformation());
  if (!minf || !minf->SampleTable() || !minf->SampleTable()->TimeToSample()) return kAtomWrongMedia;
  minf->SampleTable()->TimeToSample()->SetSampleCountAndDuration(1, static_cast<uint32_t>(duration));
  // Without a media header only the sample table is updated.
  if (auto* header = MediaHeader()) header->duration = duration;
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
