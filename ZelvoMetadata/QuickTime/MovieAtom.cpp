/*
 * Loads and saves the movie atom and answers the track lookups. Reading parses into a separate
 * movie and moves it over this one only at the end, so a failed read leaves the tree as it was.
 * FindGlobalTrackIndexOfTypeAtIndex turns an index among the tracks of one kind into a position
 * among all tracks, and TrackOfType turns that into a pointer. The time-code track is instead
 * found through the first video track's reference and a matching track ID. Positions are worked
 * out anew on each call.
 */
#include "ZelvoMetadata/QuickTime/MovieAtom.h"

#include <cstring>

#include "ZelvoMetadata/QuickTime/AtomParser.h"
#include "ZelvoMetadata/QuickTime/UnparsedAtom.h"

namespace MovaraQuickTime64Atom {

MovieAtom::MovieAtom() : ContainerAtom(MakeFourCC("moov")) { AppendChild(std::make_unique<MovieHeaderAtom>()); }

uint32_t MovieAtom::Read(const GenericBuffer& buffer) { return Read(buffer.bytes()); }

uint32_t MovieAtom::Read(std::span<const uint8_t> bytes) {
  ByteReader reader(bytes);
  AtomHeader header;
  if (uint32_t status = AtomParser::ReadHeader(reader, header)) return status;
  if (header.type != MakeFourCC("moov")) return kAtomUnsupported;
  auto payload = reader.readSubReader(header.size - header.headerSize);
  MovieAtom parsed;
  // The constructor made a movie header of its own. It is removed so that only one found in the
  // bytes can satisfy the check after parsing.
  parsed.RemoveChildren(MakeFourCC("mvhd"));
  parsed.SetIs64BitSize(header.largeSize);
  AtomParser parser(bytes);
  if (uint32_t status = parsed.ReadPayload(*payload, parser)) return status;
  // Every query needs the movie header: a movie atom without one is not a movie.
  if (!parsed.MovieHeader()) return kAtomUnsupported;
  *this = std::move(parsed);
  return kAtomOK;
}

void MovieAtom::Write(std::vector<uint8_t>& out) const {
  auto bytes = Serialized();
  out.insert(out.end(), bytes.begin(), bytes.end());
}

uint32_t MovieAtom::Write(GenericBuffer& buffer) const {
  std::vector<uint8_t> bytes;
  Write(bytes);
  return buffer.Append(bytes);
}

// Looks at direct children only, and the exact type test leaves out any class derived from
// UnparsedAtom.
uint64_t MovieAtom::GetDiskSizeOfUnparsedAtoms() const {
  uint64_t size = 0;
  for (const auto& child : Children())
    if (typeid(*child) == typeid(UnparsedAtom)) size += child->Size();
  return size;
}

TrackAtom* MovieAtom::TrackAt(uint32_t global) const {
  auto tracks = Tracks();
  return global < tracks.size() ? tracks[global] : nullptr;
}

uint32_t MovieAtom::FindGlobalTrackIndexOfTypeAtIndex(FourCC subtype, uint32_t n) const {
  auto tracks = Tracks();
  uint32_t seen = 0;
  for (uint32_t i = 0; i < tracks.size(); ++i) {
    if (tracks[i]->HandlerSubtype() != subtype) continue;
    // For 'soun' and n = 1 over vide, soun, meta, soun: the track at 1 raises `seen` to 1, and the
    // one at 3 then matches.
    if (seen++ == n) return i;
  }
  return kNoTrack;
}

TrackAtom* MovieAtom::TrackOfType(FourCC subtype, uint32_t n) const {
  uint32_t global = FindGlobalTrackIndexOfTypeAtIndex(subtype, n);
  return global == kNoTrack ? nullptr : TrackAt(global);
}

uint32_t MovieAtom::MapAudioTrackIndexToGlobalTrackIndex(uint32_t n, uint32_t* global) const {
  if (!global) return kAtomNotFound;
  uint32_t index = FindGlobalTrackIndexOfTypeAtIndex(MakeFourCC("soun"), n);
  if (index == kNoTrack) return kAtomNotFound;
  *global = index;
  return kAtomOK;
}

uint32_t MovieAtom::MapZelvoMetadataTrackIndexToGlobalTrackIndex(uint32_t n, uint32_t* global) const {
  if (!global) return kAtomNotFound;
  uint32_t index = FindGlobalTrackIndexOfTypeAtIndex(MakeFourCC("meta"), n);
  if (index == kNoTrack) return kAtomNotFound;
  *global = index;
  return kAtomOK;
}

// The reference names the time-code track by its track ID; the track is the one whose header
// carries that ID (IDs need not follow the track order).
uint32_t MovieAtom::GetVideoTimeCodeTrackIndex(uint32_t* global) const {
  if (!global) return kAtomNotFound;
  auto tracks = Tracks();
  if (tracks.empty()) return kAtomMissing;
  TrackAtom* video = TrackOfType(MakeFourCC("vide"), 0);
  if (!video || !video->TrackReference()) return kAtomMissing;
  for (uint32_t j = 0;; ++j) {
    FourCC type = 0;
    uint32_t id = 0;
    // A nonzero status ends the search, and it is what stops this loop when no 'tmcd' reference
    // turns up.
    if (video->TrackReference()->GetReferenceInfo(j, &type, &id)) return kAtomMissing;
    if (type != MakeFourCC("tmcd")) continue;
    for (uint32_t i = 0; i < tracks.size(); ++i) {
      if (tracks[i]->TrackHeader() && tracks[i]->TrackHeader()->trackID == id) {
        *global = i;
        return kAtomOK;
      }
    }
    // The first 'tmcd' reference decides: when its ID matches no track, later references are not
    // tried.
    return kAtomMissing;
  }
}

uint32_t MovieAtom::GetZelvoMetadataTrackIndices(const char* name, std::vector<uint32_t>* indices) const {
  if (!indices || !name) return kAtomNotFound;
  indices->clear();
  uint32_t metaIndex = 0;
  for (auto* track : Tracks()) {
    if (track->HandlerSubtype() != MakeFourCC("meta")) continue;
    std::string handlerName = track->Media()->Handler()->Name().substr(0, 511);
    if (handlerName.find(name) != std::string::npos) indices->push_back(metaIndex);
    // Tracks whose name did not match are counted too, so the results can serve as `n` elsewhere:
    // matches on the second and third 'meta' tracks give 1 and 2.
    ++metaIndex;
  }
  return kAtomOK;
}

uint32_t MovieAtom::GetVideoHandlerReferenceComponentName(char* buffer, uint32_t length, uint32_t n) const {
  TrackAtom* track = TrackOfType(MakeFourCC("vide"), n);
  if (!track || !buffer || length == 0) return kAtomNotFound;
  auto* handler = track->Media() ? track->Media()->Handler() : nullptr;
  if (!handler) return kAtomMissing;
  if (!handler->HasName()) return kAtomWrongMedia;
  auto pascal = handler->PascalName();
  std::memset(buffer, 0, length);
  // Holding back one byte keeps a zero at the end of the cleared buffer: with a length of 8, at
  // most 7 bytes are copied.
  size_t count = std::min<size_t>(pascal.size(), length - 1);
  std::memcpy(buffer, pascal.data(), count);
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
