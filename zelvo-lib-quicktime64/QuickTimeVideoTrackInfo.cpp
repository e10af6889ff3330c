/*
 * Gathers one video track's properties from an open reader into plain fields and can put the
 * maker's names back afterwards. `read` makes its lookups in sequence and returns at the first
 * failing one whose result it checks; a few lookups go unchecked and cannot stop it.
 * `RestoreZelvoNames` depends on `read` having run, since it chooses the names by which codec
 * configuration was found.
 */
#include "zelvo-lib-quicktime64/QuickTimeVideoTrackInfo.h"

#include <vector>

using namespace MovaraQuickTime64Atom;

namespace {

// A codec configuration of the sample description: its size, then its payload.
template <class T>
uint32_t ReadExtension(const MovieAtom& movie, uint32_t videoIndex, std::optional<T>& out) {
  uint32_t size = 0;
  // This call passes no buffer and only asks for the size. Any failure here counts as "no such
  // configuration": `out` is left alone and the read goes on.
  if (movie.GetImageDescriptionExtension(T::kAtomType, nullptr, 0, &size, videoIndex)) return kAtomOK;  // none
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(size);
  } catch (const std::bad_alloc&) {
    return kAtomOutOfMemory;
  }
  // The size query has succeeded by now, so a failure here is reported, not taken as absence.
  if (uint32_t status = movie.GetImageDescriptionExtension(T::kAtomType, bytes.data(), size, &size, videoIndex))
    return ReadSide(status);
  out.emplace(bytes);
  return kAtomOK;
}

}  // namespace

uint32_t QuickTimeVideoTrackInfo::read(QuickTimeReader<SyncFileReader>* reader, uint32_t videoIndex) {
  if (!reader) return kAtomBadArgument;
  const MovieAtom& movie = reader->GetMovieAtom();
  if (uint32_t status = movie.GetNumberOfFrames(&numberOfFrames, videoIndex)) return ReadSide(status);
  if (uint32_t status = movie.GetVideoFrameRate(&sampleDuration, &timeScale, videoIndex)) return ReadSide(status);
  // Media durations become seconds by dividing by the time scale, so zero is refused here.
  if (timeScale == 0) return kReadSide;
  if (uint32_t status = movie.GetFrameDimensions(&width, &height, videoIndex)) return ReadSide(status);
  uint32_t global = movie.FindGlobalTrackIndexOfTypeAtIndex(MakeFourCC("vide"), videoIndex);
  auto tracks = movie.Tracks();
  // `videoIndex` counts video tracks only, while `tracks` holds every type: with sound first and
  // video second, video 0 is global track 1. The bounds test also catches an index past the list.
  if (global >= tracks.size() || !tracks[global]->Media() || !tracks[global]->Media()->MediaHeader() ||
      !tracks[global]->TrackHeader())
    return kAtomNotFound | kReadSide;
  // The units differ: the media header counts in the track's own time scale, the track header in
  // the movie's.
  mediaDuration = static_cast<uint32_t>(tracks[global]->Media()->MediaHeader()->duration);
  trackDuration = static_cast<uint32_t>(tracks[global]->TrackHeader()->duration);
  if (uint32_t status = movie.GetPixelAspectRatio(&horizontalPixelSpacing, &verticalPixelSpacing, videoIndex)) return ReadSide(status);
  if (uint32_t status = movie.GetVideoBitDepth(&bitDepth, videoIndex)) return ReadSide(status);
  if (uint32_t status = movie.GetVideoCodecType(&codecType, videoIndex)) return ReadSide(status);
  if (uint32_t status = movie.GetVideoCodecVendorType(&vendor, videoIndex)) return ReadSide(status);
  if (uint32_t status = movie.GetVideoCodecVersion(&codecVersion, videoIndex)) return ReadSide(status);
  char name[512] = {};
  if (uint32_t status = movie.GetVideoCodecName(name, videoIndex)) return ReadSide(status);
  codecName = name;
  if (uint32_t status = reader->GetVideoHandlerReferenceComponentName(&handlerName, videoIndex)) return status;
  if (uint32_t status = movie.GetVideoMediaStart(&mediaStart, videoIndex)) return ReadSide(status);
  movie.GetColorParameterType(&colorParameterType, videoIndex);
  if (uint32_t status = ReadExtension(movie, videoIndex, avcC)) return status;
  if (uint32_t status = ReadExtension(movie, videoIndex, hvcC)) return status;
  if (uint32_t status = movie.GetContentsOfSyncSampleTable(&syncSamples, videoIndex)) return ReadSide(status);
  // The results of these three lookups are ignored, so kAtomOK does not promise that their tables
  // were filled.
  movie.GetContentsOfCompositionOffsetTable(&compositionOffsets, videoIndex);
  movie.GetContentsOfSampleDependenciesTable(&sampleDependencies, videoIndex);
  movie.GetContentsOfTimeToSampleTable(&timeToSample, videoIndex);
  return kAtomOK;
}

void QuickTimeVideoTrackInfo::RestoreZelvoNames() {
  if (handlerName.find(kZelvoString) != std::string::npos) return;
  // The comma joins both assignments under one `if`. HEVC comes second so that it overwrites the
  // AVC names; with neither configuration both names stay.
  if (avcC) codecName = kZelvoVideoCodecNameAVC, handlerName = kZelvoVideoHandlerReferenceComponentNameAVC;
  if (hvcC) codecName = kZelvoVideoCodecNameHEVC, handlerName = kZelvoVideoHandlerReferenceComponentNameHEVC;
}
