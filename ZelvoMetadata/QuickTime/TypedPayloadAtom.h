#pragma once
// Leaves that are a fixed type and a payload the tree carries whole: codec configurations and the
// camera's user-data atoms. The tree finds them by type; their payload is copied with them.

#include "ZelvoMetadata/QuickTime/UnparsedAtom.h"

namespace MovaraQuickTime64Atom {

template <FourCC kType>
class TypedPayloadAtom : public UnparsedAtom {
 public:
  static constexpr FourCC kAtomType = kType;
  TypedPayloadAtom() : UnparsedAtom(kType) {}
  explicit TypedPayloadAtom(std::span<const uint8_t> payload) : UnparsedAtom(kType, payload) {}
  std::unique_ptr<Atom> Clone() const override { return std::make_unique<TypedPayloadAtom>(*this); }
};

// Codec configurations of sample descriptions.
using AVCCAtom = TypedPayloadAtom<MakeFourCC("avcC")>;
using HVCCAtom = TypedPayloadAtom<MakeFourCC("hvcC")>;
using GenericSoundCompressionAtom = TypedPayloadAtom<MakeFourCC("esds")>;
using SA3DAtom = TypedPayloadAtom<MakeFourCC("SA3D")>;

// The camera's user-data atoms of a movie. The firmware atom holds a NUL-terminated text.
using ZelvoFirmwareAtom = TypedPayloadAtom<MakeFourCC("FIRM")>;
using ZelvoZVMFAtom = TypedPayloadAtom<MakeFourCC("ZVMF")>;
using ZelvoCameraIDAtom = TypedPayloadAtom<MakeFourCC("CAME")>;
using ZelvoCameraSettingsAtom = TypedPayloadAtom<MakeFourCC("SETT")>;
using ZelvoCameraLensAtom = TypedPayloadAtom<MakeFourCC("LENS")>;
using ZelvoCameraLens2Atom = TypedPayloadAtom<MakeFourCC("LEN2")>;
using ZelvoCameraFOVAtom = TypedPayloadAtom<MakeFourCC("CFOV")>;
using ZelvoCameraGURIAtom = TypedPayloadAtom<MakeFourCC("GURI")>;
using ZelvoCameraGUSIAtom = TypedPayloadAtom<MakeFourCC("GUSI")>;
using ZelvoMediaUniqueIdAtom = TypedPayloadAtom<MakeFourCC("MUID")>;

// The padding atom; a free atom of 8 bytes is only a header.
using SkipAtom = TypedPayloadAtom<MakeFourCC("skip")>;

}  // namespace MovaraQuickTime64Atom
