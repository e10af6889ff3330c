/*
 * Gives media information its sample table and default children. The media type fixed at
 * construction selects the kind of sample table made, both for a new atom and when a table is
 * added later.
 */
#include "ZelvoMetadata/QuickTime/MediaInformationAtom.h"

#include "ZelvoMetadata/QuickTime/HandlerReferenceAtom.h"
#include "ZelvoMetadata/QuickTime/UnparsedAtom.h"

namespace MovaraQuickTime64Atom {

SampleTableAtom* MediaInformationAtom::EnsureSampleTable() {
  if (auto* table = SampleTable()) return table;
  return static_cast<SampleTableAtom*>(AppendChild(SampleTableAtom::CreateDefault(mediaType_)));
}

uint32_t MediaInformationAtom::GetSampleCount(uint32_t& count) const {
  auto* table = SampleTable();
  // `count` keeps its old value when there is no table.
  if (!table) return kAtomMissing;
  return table->GetSampleCount(count);
}

void MediaInformationAtom::AddDefaultChildren(FourCC headerType, std::vector<uint8_t> headerPayload) {
  AppendChild(std::make_unique<UnparsedAtom>(headerType, headerPayload));
  // The empty name is stored as a single 0 byte, so this handler still has a name field.
  AppendChild(std::make_unique<HandlerReferenceAtom>(MakeFourCC("dhlr"), MakeFourCC("alis"), ""));
  // A data reference to the file itself.
  std::vector<uint8_t> dinf{0, 0, 0, 0x1C, 'd', 'r', 'e', 'f', 0, 0, 0, 0, 0, 0, 0, 1,
                            0, 0, 0, 0x0C, 'a', 'l', 'i', 's', 0, 0, 0, 1};
  AppendChild(std::make_unique<UnparsedAtom>(MakeFourCC("dinf"), dinf));
  AppendChild(SampleTableAtom::CreateDefault(mediaType_));
}

}  // namespace MovaraQuickTime64Atom
