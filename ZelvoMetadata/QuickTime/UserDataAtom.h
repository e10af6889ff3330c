#pragma once
// 'udta' of a movie: the camera's atoms (firmware, telemetry, camera and lens data, highlight
// tags...) and whatever else the file holds there ('meta' item lists...), kept raw.

#include "ZelvoMetadata/QuickTime/ContainerAtom.h"
#include "ZelvoMetadata/QuickTime/TypedPayloadAtom.h"
#include "ZelvoMetadata/QuickTime/ZelvoTagoraTagAtom.h"

namespace MovaraQuickTime64Atom {

class UserDataAtom : public ContainerAtom {
 public:
  UserDataAtom() : ContainerAtom(MakeFourCC("udta")) {}
  // A deep copy of every child.
  UserDataAtom(const UserDataAtom&) = default;
  UserDataAtom& operator=(const UserDataAtom&) = default;
  std::unique_ptr<Atom> Clone() const override { return std::make_unique<UserDataAtom>(*this); }

  ZelvoFirmwareAtom* FirmwareAtom() const { return Find<ZelvoFirmwareAtom>(); }
  ZelvoZVMFAtom* ZVMFAtom() const { return Find<ZelvoZVMFAtom>(); }
  ZelvoTagoraTagAtom* TagoraTagAtom() const { return Find<ZelvoTagoraTagAtom>(); }
  // A child the tree keeps raw, by type ('meta'...).
  UnparsedAtom* UnparsedChild(FourCC type) const;
};

}  // namespace MovaraQuickTime64Atom
