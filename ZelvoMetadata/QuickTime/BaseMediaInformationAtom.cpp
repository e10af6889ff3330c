#include "ZelvoMetadata/QuickTime/BaseMediaInformationAtom.h"

namespace MovaraQuickTime64Atom {

std::unique_ptr<BaseMediaInformationAtom> BaseMediaInformationAtom::CreateDefault(FourCC mediaType) {
  auto minf = std::make_unique<BaseMediaInformationAtom>(mediaType);
  // 'gmhd' holding a 'gmin' with graphics mode copy, opcolor grey, balance 0.
  minf->AddDefaultChildren(MakeFourCC("gmhd"), {0, 0, 0, 0x18, 'g', 'm', 'i', 'n', 0, 0, 0, 0, 0, 0x40, 0x80, 0,
                                                0x80, 0, 0x80, 0, 0, 0, 0, 0});
  return minf;
}

}  // namespace MovaraQuickTime64Atom
