/*
 * Builds a new sound track's media information by handing the shared child setup an 'smhd' type
 * and eight zeros.
 */
#include "ZelvoMetadata/QuickTime/SoundMediaInformationAtom.h"

namespace MovaraQuickTime64Atom {

std::unique_ptr<SoundMediaInformationAtom> SoundMediaInformationAtom::CreateDefault() {
  auto minf = std::make_unique<SoundMediaInformationAtom>();
  minf->AddDefaultChildren(MakeFourCC("smhd"), {0, 0, 0, 0, 0, 0, 0, 0});
  return minf;
}

}  // namespace MovaraQuickTime64Atom
