/*
 * Turns a byte range into a tree of atom nodes by recursion. ParseAtom reads one header, asks Make
 * for a node and hands that node the payload; a container node then calls ParseAtom again for its
 * children while its own type sits on the parent stack. Make chooses by that stack and by the
 * media type of the current track, which ParseAtom clears at 'trak' and sets from the media
 * handler. Atoms are therefore read in file order, and a handler has to come before the media
 * information it describes to have an effect on it.
 */
#include "ZelvoMetadata/QuickTime/AtomParser.h"

#include "ZelvoMetadata/QuickTime/BaseMediaInformationAtom.h"
#include "ZelvoMetadata/QuickTime/ChunkOffsetAtom.h"
#include "ZelvoMetadata/QuickTime/CompositionOffsetAtom.h"
#include "ZelvoMetadata/QuickTime/EditAtom.h"
#include "ZelvoMetadata/QuickTime/EditListAtom.h"
#include "ZelvoMetadata/QuickTime/HandlerReferenceAtom.h"
#include "ZelvoMetadata/QuickTime/MediaAtom.h"
#include "ZelvoMetadata/QuickTime/MediaHeaderAtom.h"
#include "ZelvoMetadata/QuickTime/MovieHeaderAtom.h"
#include "ZelvoMetadata/QuickTime/NameAtom.h"
#include "ZelvoMetadata/QuickTime/SampleDependencyAtom.h"
#include "ZelvoMetadata/QuickTime/SampleDescriptionAtom.h"
#include "ZelvoMetadata/QuickTime/SampleSizeAtom.h"
#include "ZelvoMetadata/QuickTime/SampleTableAtom.h"
#include "ZelvoMetadata/QuickTime/SampleToChunkAtom.h"
#include "ZelvoMetadata/QuickTime/SoundMediaInformationAtom.h"
#include "ZelvoMetadata/QuickTime/SoundSampleDescription.h"
#include "ZelvoMetadata/QuickTime/SyncSampleAtom.h"
#include "ZelvoMetadata/QuickTime/TimeCodeSampleDescription.h"
#include "ZelvoMetadata/QuickTime/TimeToSampleAtom.h"
#include "ZelvoMetadata/QuickTime/TrackAtom.h"
#include "ZelvoMetadata/QuickTime/TrackHeaderAtom.h"
#include "ZelvoMetadata/QuickTime/TrackReferenceAtom.h"
#include "ZelvoMetadata/QuickTime/TrackReferenceTypeAtom.h"
#include "ZelvoMetadata/QuickTime/TypedPayloadAtom.h"
#include "ZelvoMetadata/QuickTime/UserDataAtom.h"
#include "ZelvoMetadata/QuickTime/VideoMediaInformationAtom.h"
#include "ZelvoMetadata/QuickTime/VideoSampleDescription.h"
#include "ZelvoMetadata/QuickTime/ZelvoTagoraTagAtom.h"

namespace MovaraQuickTime64Atom {

uint32_t AtomParser::ReadHeader(ByteReader& reader, AtomHeader& header) {
  // Fields are read through a copy, so the caller's reader stays where it was on each failing
  // return.
  ByteReader probe = reader;
  auto size32 = probe.readU32BE();
  auto type = probe.readU32BE();
  if (!size32 || !type) return kAtomUnsupported;
  header = AtomHeader{*size32, *type, false, 8};
  // A 32-bit size of 1 means the real size follows the type as 64 bits, which makes the header 4 +
  // 4 + 8 = 16 bytes.
  if (*size32 == 1) {
    auto size64 = probe.readU64BE();
    if (!size64) return kAtomUnsupported;
    header.size = *size64;
    header.largeSize = true;
    header.headerSize = 16;
  }
  // Keeps the payload length, size minus header size, from wrapping below zero. A size of 8 passes
  // and gives an empty payload.
  if (header.size < header.headerSize) return kAtomUnsupported;
  // The reader has not moved yet, so both sides count from the atom's first byte, header included:
  // a size of 24 needs 24 bytes left, of which 16 are payload.
  if (header.size > reader.remaining()) return kAtomUnsupported;
  reader.skip(header.headerSize);
  return kAtomOK;
}

// A sub-reader looks into the same memory as the root, so the distance between their starts plus
// the local position gives the offset in the root: a sub-reader starting at byte 40 and standing
// at 8 gives 48. A reader over other memory would make the subtraction meaningless.
uint64_t AtomParser::PositionOf(const ByteReader& reader) const {
  return static_cast<uint64_t>(reader.data().data() - root_.data()) + reader.position();
}

uint32_t AtomParser::ParseAtom(ByteReader& reader, std::unique_ptr<Atom>& atom) {
  // Taken before ReadHeader moves the reader, so the position is that of the header and not of the
  // payload.
  uint64_t position = PositionOf(reader);
  AtomHeader header;
  if (uint32_t status = ReadHeader(reader, header)) return status;
  // ReadHeader has checked the size against the bytes left, which is why the result is used
  // without a test. The node sees only its own bytes and cannot run into the next sibling.
  auto payload = reader.readSubReader(header.size - header.headerSize);
  atom = Make(header.type);
  atom->SetIs64BitSize(header.largeSize);
  atom->SetPosition(position);
  // Cleared before the track's children are read, so that a track without a handler does not
  // inherit the kind of the track before it.
  if (header.type == MakeFourCC("trak")) mediaType_ = 0;
  if (uint32_t status = atom->ReadPayload(*payload, *this)) return status;
  // The parent test also guards the cast: Make builds a HandlerReferenceAtom for 'hdlr' under
  // 'mdia' only, while an 'hdlr' inside 'minf' becomes an UnparsedAtom. The subtype can be read
  // only after ReadPayload has filled the node.
  if (header.type == MakeFourCC("hdlr") && Parent() == MakeFourCC("mdia"))
    mediaType_ = static_cast<HandlerReferenceAtom&>(*atom).ComponentSubtype();
  return kAtomOK;
}

// The result is never null. A type with no match under its parent leaves the switch, is tried as a
// child of a sample description and ends as an UnparsedAtom.
std::unique_ptr<Atom> AtomParser::Make(FourCC type) const {
  auto is = [type](const char(&code)[5]) { return type == MakeFourCC(code); };
  switch (Parent()) {
    case MakeFourCC("moov"):
      if (is("mvhd")) return std::make_unique<MovieHeaderAtom>();
      if (is("trak")) return std::make_unique<TrackAtom>();
      if (is("udta")) return std::make_unique<UserDataAtom>();
      break;
    case MakeFourCC("trak"):
      if (is("tkhd")) return std::make_unique<TrackHeaderAtom>();
      if (is("edts")) return std::make_unique<EditAtom>();
      if (is("tref")) return std::make_unique<TrackReferenceAtom>();
      if (is("mdia")) return std::make_unique<MediaAtom>();
      break;
    case MakeFourCC("edts"):
      if (is("elst")) return std::make_unique<EditListAtom>();
      break;
    case MakeFourCC("tref"):
      // Each child type here names a kind of reference, so any code is accepted and passed on to
      // the node.
      return std::make_unique<TrackReferenceTypeAtom>(type);
    case MakeFourCC("mdia"):
      if (is("mdhd")) return std::make_unique<MediaHeaderAtom>();
      if (is("hdlr")) return std::make_unique<HandlerReferenceAtom>();
      if (is("minf")) {
        if (mediaType_ == MakeFourCC("vide")) return std::make_unique<VideoMediaInformationAtom>();
        if (mediaType_ == MakeFourCC("soun")) return std::make_unique<SoundMediaInformationAtom>();
        // Reached for the remaining handler kinds, and with 0 when no handler was read before
        // 'minf'.
        return std::make_unique<BaseMediaInformationAtom>(mediaType_);
      }
      break;
    case MakeFourCC("minf"):
      if (is("stbl")) return std::make_unique<SampleTableAtom>();
      break;
    case MakeFourCC("stbl"):
      if (is("stsd")) return std::make_unique<SampleDescriptionAtom>(mediaType_);
      if (is("stts")) return std::make_unique<TimeToSampleAtom>();
      if (is("ctts")) return std::make_unique<CompositionOffsetAtom>();
      if (is("stss")) return std::make_unique<SyncSampleAtom>();
      if (is("sdtp")) return std::make_unique<SampleDependencyAtom>();
      if (is("stsz")) return std::make_unique<SampleSizeAtom>();
      if (is("stsc")) return std::make_unique<SampleToChunkAtom>();
      // Both codes share one class; the type passed in decides between 4-byte and 8-byte offsets.
      if (is("stco") || is("co64")) return std::make_unique<ChunkOffsetAtom>(type);
      break;
    case MakeFourCC("stsd"):
      // The entry type is the format code, open-ended for video and sound, so the track's kind
      // picks the class and the code is handed over.
      if (mediaType_ == MakeFourCC("vide")) return std::make_unique<VideoSampleDescription>(type);
      if (mediaType_ == MakeFourCC("soun")) return std::make_unique<SoundSampleDescription>(type);
      if (mediaType_ == MakeFourCC("tmcd") && is("tmcd")) return std::make_unique<TimeCodeSampleDescription>();
      break;
    case MakeFourCC("udta"):
      if (is("FIRM")) return std::make_unique<ZelvoFirmwareAtom>();
      if (is("ZVMF")) return std::make_unique<ZelvoZVMFAtom>();
      if (is("CAME")) return std::make_unique<ZelvoCameraIDAtom>();
      if (is("SETT")) return std::make_unique<ZelvoCameraSettingsAtom>();
      if (is("LENS")) return std::make_unique<ZelvoCameraLensAtom>();
      if (is("LEN2")) return std::make_unique<ZelvoCameraLens2Atom>();
      if (is("CFOV")) return std::make_unique<ZelvoCameraFOVAtom>();
      if (is("GURI")) return std::make_unique<ZelvoCameraGURIAtom>();
      if (is("GUSI")) return std::make_unique<ZelvoCameraGUSIAtom>();
      if (is("MUID")) return std::make_unique<ZelvoMediaUniqueIdAtom>();
      if (is("TPMK")) return std::make_unique<ZelvoTagoraTagAtom>();
      break;
    default:
      break;
  }
  // Children of sample descriptions (their parent is the format code, not a fixed type).
  if (parents_.size() >= 2 && parents_[parents_.size() - 2] == MakeFourCC("stsd")) {
    // The parent is now the sample description and 'stsd' the one above it, so only the track's
    // kind can tell which children to expect.
    if (mediaType_ == MakeFourCC("vide")) {
      if (is("avcC")) return std::make_unique<AVCCAtom>();
      if (is("hvcC")) return std::make_unique<HVCCAtom>();
    } else if (mediaType_ == MakeFourCC("soun")) {
      if (is("esds")) return std::make_unique<GenericSoundCompressionAtom>();
      if (is("SA3D")) return std::make_unique<SA3DAtom>();
    } else if (mediaType_ == MakeFourCC("tmcd") && is("name")) {
      return std::make_unique<NameAtom>();
    }
  }
  return std::make_unique<UnparsedAtom>(type);
}

}  // namespace MovaraQuickTime64Atom
