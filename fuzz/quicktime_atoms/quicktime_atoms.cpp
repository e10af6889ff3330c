// Fuzz target of the QuickTime atom tree: movie atom bytes from a file are parsed, queried, edited
// and written; what was read must write back to bytes that read the same way again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <span>
#include <vector>

#include "ZelvoMetadata/QuickTime/MovieAtom.h"

using namespace MovaraQuickTime64Atom;

namespace {

// Results are thrown away: the getters only have to survive whatever tree was read, so a failed
// lookup is as good as a found one. The output variables are shared between calls and may hold an
// earlier getter's value.
void Query(MovieAtom& movie) {
  uint32_t u = 0, v = 0, global = 0;
  uint16_t h = 0;
  uint64_t offset = 0, time = 0;
  double rate = 0;
  uint8_t fps = 0;
  char name[64];
  char codec[32];
  std::set<uint32_t> sync;
  std::vector<TimeToSampleEntry> stts;
  std::vector<uint32_t> indices;
  for (uint32_t n = 0; n < 2; ++n) {
    movie.GetNumberOfFrames(&u, n);
    movie.GetVideoFrameRate(&u, &v, n);
    movie.GetFrameDimensions(&u, &v, n);
    movie.GetPixelAspectRatio(&u, &v, n);
    movie.GetVideoBitDepth(&h, n);
    movie.GetVideoCodecName(codec, n);
    movie.GetVideoMediaStart(&u, n);
    movie.GetColorParameterType(&u, n);
    // With a null buffer and zero capacity there is nowhere to copy the extension to.
    movie.GetImageDescriptionExtension(MakeFourCC("avcC"), nullptr, 0, &u, n);
    movie.GetVideoHandlerReferenceComponentName(name, sizeof name, n);
    movie.GetContentsOfSyncSampleTable(&sync, n);
    movie.GetContentsOfTimeToSampleTable(&stts, n);
    for (uint64_t sample : {uint64_t{0}, uint64_t{1}, uint64_t{1000}}) {
      movie.GetVideoSampleRetrievalInformationFromSampleIndex(sample, n, &offset, &u);
      movie.GetAudioSampleRetrievalInformationFromSampleIndex(n, sample, &offset, &u);
      movie.GetZelvoMetadataSampleRetrievalInformationFromSampleIndex(n, sample, &offset, &u);
      movie.SampleTime(sample, &time, n);
      // The samples 0, 1 and 1000 become the times 0, 1000 and 1000000 here.
      movie.SampleIndex(sample * 1000, &time, n);
    }
    movie.GetAudioSampleRate(&rate, n);
    movie.GetNumAudioChannels(&u, n);
    movie.GetAudioBytesPerSample(&u, n);
    movie.GetAudioEndian(&u, n);
    movie.GetZelvoMetadataFrameRate(&u, &v, n);
    movie.GetZelvoMetadataNumberOfSamples(&u, n);
    movie.GetZelvoMetadataSampleDuration(&u, n);
    movie.MapAudioTrackIndexToGlobalTrackIndex(n, &global);
  }
  movie.HasZelvoMetadata();
  movie.GetZelvoMetadataTrackIndices("Zelvo MET", &indices);
  movie.GetVideoTimeCodeCalculationInformation(&u, &v, &fps, name, sizeof name);
  movie.GetVideoTimeCodeRetrievalInformation(&offset, &u, &time, &v);
  if (auto* udta = movie.UserData())
    if (auto* tags = udta->TagoraTagAtom()) tags->Tags();
}

// Return values are ignored, since the movie may lack the track an edit addresses. The caller
// checks only that the edited tree still writes to readable bytes.
void Edit(MovieAtom& movie) {
  AVCCAtom config(std::vector<uint8_t>{1, 2, 3});
  movie.SetAVCCAtom(&config, 0);
  movie.SetContentsOfSyncSampleTable({1, 2}, 0);
  movie.SetVideoTimeCodeReelName("reel");
  movie.FinalizeVideo(1001, 30000, 0.5, 0);
  movie.FinalizeZelvoMetadata(0, 1000, 10000, 0, 1);
  movie.FinalizeVideoTimeCode(30000, 1000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  MovieAtom movie;
  // Refused input ends the run here, so every abort below concerns a tree that Read accepted.
  if (movie.Read(bytes) != 0) return 0;
  Query(movie);
  std::vector<uint8_t> written;
  movie.Write(written);
  // Size() has to match the byte count that Write really produces.
  if (written.size() != movie.Size()) std::abort();
  MovieAtom again;
  if (again.Read(written) != 0) std::abort();
  std::vector<uint8_t> rewritten;
  again.Write(rewritten);
  // The comparison is with the first writing, not with the input, which may differ from it. From
  // the first writing on, reading and writing must change nothing.
  if (rewritten != written) std::abort();
  // Edits come after the comparison because they change the bytes.
  Edit(again);
  std::vector<uint8_t> edited;
  again.Write(edited);
  MovieAtom third;
  if (third.Read(edited) != 0) std::abort();
  return 0;
}
