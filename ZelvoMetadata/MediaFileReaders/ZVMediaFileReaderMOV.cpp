/*
 * Finds the movie atom, parses it into the inherited tree and closes the file; isSpherical then
 * works from that tree alone. open_ becomes true only after the whole sequence succeeds, and the
 * query is refused until then.
 */
#include "ZelvoMetadata/MediaFileReaders/ZVMediaFileReaderMOV.h"

#include <cstring>
#include <string_view>

#include "ZelvoMetadata/IO/FileBuffer.h"
#include "ZelvoMetadata/QuickTime/UnparsedAtom.h"
#include "ZelvoMetadata/QuickTime/VideoSampleDescription.h"

using namespace MovaraQuickTime64Atom;

uint32_t ZVMediaFileReaderMOV::open(const std::string& path) {
  open_ = false;
  // An earlier open that failed midway may still hold its file, and SyncFileReader refuses a
  // second Open until it is closed.
  file_.Close();
  if (uint32_t status = file_.Open(path)) return ReadSide(status);
  uint64_t offset = 0, size = 0;
  if (uint32_t status = FindMoovAtom(file_, &offset, &size)) return status;
  FileBuffer buffer;
  if (uint32_t status = ReadMovieAtom(file_, buffer, offset, size)) return status;
  file_.Close();
  open_ = true;
  return kAtomOK;
}

uint32_t ZVMediaFileReaderMOV::isSpherical(bool* spherical) const {
  if (!spherical) return kAtomNotFound;
  *spherical = false;
  if (!open_) return kAtomWrongState;
  uint32_t global = movieAtom_.FindGlobalTrackIndexOfTypeAtIndex(MakeFourCC("vide"), 0);
  // A movie without a video track is a valid answer, not an error: success, with false.
  if (global == kNoTrack) return kAtomOK;
  TrackAtom* track = movieAtom_.Tracks()[global];
  for (auto* child : track->FindAll<UnparsedAtom>()) {
    // The size is checked first so the comparison stays inside the payload; exactly 16 bytes pass
    // and leave an empty XML text.
    if (child->Type() != MakeFourCC("uuid") || child->Payload().size() < sizeof kSphericalVideoUUID) continue;
    if (std::memcmp(child->Payload().data(), kSphericalVideoUUID, sizeof kSphericalVideoUUID) != 0) continue;
    std::string_view xml(reinterpret_cast<const char*>(child->Payload().data()) + sizeof kSphericalVideoUUID,
                         child->Payload().size() - sizeof kSphericalVideoUUID);
    if (xml.find("<GSpherical:Spherical>true</GSpherical:Spherical>") != std::string_view::npos) *spherical = true;
  }
  auto* minf = track->MediaInformation();
  auto* table = minf ? minf->SampleTable() : nullptr;
  auto* stsd = table ? table->SampleDescription() : nullptr;
  // A missing table or an entry of another class gives null here, leaving the verdict of the
  // 'uuid' boxes as it stands.
  if (auto* description = stsd ? dynamic_cast<VideoSampleDescription*>(stsd->FirstEntry()) : nullptr)
    if (description->FindChild(MakeFourCC("sv3d"))) *spherical = true;
  return kAtomOK;
}
