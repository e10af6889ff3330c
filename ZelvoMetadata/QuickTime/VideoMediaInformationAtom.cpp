/*
 * Builds the default video media information by giving the base class's AddDefaultChildren() the
 * header type and its 12-byte payload.
 */
#include "ZelvoMetadata/QuickTime/VideoMediaInformationAtom.h"

namespace MovaraQuickTime64Atom {

std::unique_ptr<VideoMediaInformationAtom> VideoMediaInformationAtom::CreateDefault() {
  auto minf = std::make_unique<VideoMediaInformationAtom>();
  minf->AddDefaultChildren(MakeFourCC("vmhd"), {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0});
  return minf;
}

}  // namespace MovaraQuickTime64Atom
