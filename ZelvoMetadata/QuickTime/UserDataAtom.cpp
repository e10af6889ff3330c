/*
 * Finds a raw child by type; the typeid test accepts exactly UnparsedAtom, so a parsed atom or
 * subclass never matches.
 */
#include "ZelvoMetadata/QuickTime/UserDataAtom.h"

namespace MovaraQuickTime64Atom {

UnparsedAtom* UserDataAtom::UnparsedChild(FourCC type) const {
  for (const auto& child : Children())
    if (child->Type() == type && typeid(*child) == typeid(UnparsedAtom)) return static_cast<UnparsedAtom*>(child.get());
  return nullptr;
}

}  // namespace MovaraQuickTime64Atom
