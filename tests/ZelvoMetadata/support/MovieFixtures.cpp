/*
 * Supplies movies to tests in two ways: a real file encoded by ffmpeg, and an atom tree assembled
 * in memory. MakeMovie runs MakeTrack on each option set and appends the results in list order.
 * MakeTrack fills durations, sample tables and the sample description from the same options, so
 * they agree with one another. The byte helpers compose raw big-endian atoms for tests that need
 * exact input.
 */
#include "ZelvoMetadata/support/MovieFixtures.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "ZelvoMetadata/QuickTime/BaseMediaInformationAtom.h"
#include "ZelvoMetadata/QuickTime/SoundMediaInformationAtom.h"
#include "ZelvoMetadata/QuickTime/SoundSampleDescription.h"
#include "ZelvoMetadata/QuickTime/TimeCodeSampleDescription.h"
#include "ZelvoMetadata/QuickTime/VideoMediaInformationAtom.h"
#include "ZelvoMetadata/QuickTime/VideoSampleDescription.h"

using namespace MovaraQuickTime64Atom;

namespace testsupport {

bool MakeTestMovie(const std::filesystem::path& path, bool withSound, const std::string& extra) {
  if (!HaveTool("ffmpeg")) return false;
  std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=30";
  if (withSound) command += " -f lavfi -i sine=frequency=440:sample_rate=48000";
  command += " -t 1 -c:v libx264 -pix_fmt yuv420p -g 10";
  if (withSound) command += " -c:a aac -shortest";
  // `extra` goes in unquoted, so one string can carry several ffmpeg arguments.
  command += " " + extra + " '" + path.string() + "' 2>&1";
  int status = 0;
  RunCommand(command, &status);
  return status == 0 && std::filesystem::exists(path);
}

std::unique_ptr<TrackAtom> MakeTrack(const TrackOptions& options) {
  auto track = std::make_unique<TrackAtom>();
  auto header = std::make_unique<TrackHeaderAtom>();
  header->trackID = options.trackID;
  header->duration = uint64_t{options.samples} * options.sampleDuration;
  track->AppendChild(std::move(header));
  if (!options.timeCodeReferences.empty()) {
    auto tref = std::make_unique<TrackReferenceAtom>();
    auto tmcd = std::make_unique<TrackReferenceTypeAtom>(MakeFourCC("tmcd"));
    tmcd->trackIDs = options.timeCodeReferences;
    tref->AppendChild(std::move(tmcd));
    track->AppendChild(std::move(tref));
  }
  auto media = std::make_unique<MediaAtom>();
  auto mdhd = std::make_unique<MediaHeaderAtom>();
  mdhd->timeScale = options.timeScale;
  // Widening before the multiply keeps a large product from wrapping at 32 bits. The default
  // options give 10 * 1001 = 10010 units at a time scale of 30000.
  mdhd->duration = uint64_t{options.samples} * options.sampleDuration;
  media->AppendChild(std::move(mdhd));
  media->AppendChild(std::make_unique<HandlerReferenceAtom>(MakeFourCC("mhlr"), options.subtype, options.handlerName));
  std::unique_ptr<MediaInformationAtom> minf;
  std::unique_ptr<Atom> description;
  if (options.subtype == MakeFourCC("vide")) {
    minf = VideoMediaInformationAtom::CreateDefault();
    auto video = std::make_unique<VideoSampleDescription>(MakeFourCC("avc1"));
    video->width = 64;
    video->height = 48;
    description = std::move(video);
  } else if (options.subtype == MakeFourCC("soun")) {
    minf = SoundMediaInformationAtom::CreateDefault();
    auto sound = std::make_unique<SoundSampleDescription>(MakeFourCC("mp4a"));
    // The rate is stored as 16.16 fixed point, so the sound track's time scale doubles as its
    // sample rate: 48000 becomes 48000 << 16. The shift is done in 32 bits, so the scale must stay
    // below 65536.
    sound->sampleRate = options.timeScale << 16;
    description = std::move(sound);
  } else {
    minf = BaseMediaInformationAtom::CreateDefault(options.subtype);
    if (options.subtype == MakeFourCC("tmcd")) {
      auto tmcd = std::make_unique<TimeCodeSampleDescription>();
      tmcd->timeScale = options.timeScale;
      tmcd->frameDuration = options.sampleDuration;
      tmcd->numberOfFrames = static_cast<uint8_t>(options.sampleDuration ? options.timeScale / options.sampleDuration : 0);
      description = std::move(tmcd);
    } else {
      // Any other subtype gets an opaque entry with eight zero bytes of payload, so the
      // description table still has the one entry that the sample-to-chunk row refers to.
      description = std::make_unique<UnparsedAtom>(MakeFourCC("zvmf"), std::vector<uint8_t>(8, 0));
    }
  }
  // A non-owning pointer into `minf`; the table is filled here, before `minf` is handed to the
  // media atom.
  SampleTableAtom* table = minf->SampleTable();
  table->SampleDescription()->AppendChild(std::move(description));
  table->TimeToSample()->SetSampleCountAndDuration(options.samples, options.sampleDuration);
  // All samples sit in one chunk that uses description 1, which is why a single chunk offset is
  // enough. With ten samples of 100 bytes, the chunk would span offsets 1000 to 1999.
  table->SampleToChunk()->entries = {{1, options.samples, 1}};
  table->SampleSizes()->SetConstantSize(100, options.samples);
  table->ChunkOffsets()->offsets = {1000};
  media->AppendChild(std::move(minf));
  track->AppendChild(std::move(media));
  return track;
}

MovieAtom MakeMovie(const std::vector<TrackOptions>& tracks) {
  MovieAtom movie;
  movie.MovieHeader()->timeScale = 1000;
  for (const auto& options : tracks) movie.AppendChild(MakeTrack(options));
  return movie;
}

std::vector<uint8_t> BigEndian32(uint32_t value) {
  // Each cast keeps the low eight bits of its shift, so 0x01020304 gives 01 02 03 04.
  return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value)};
}

std::vector<uint8_t> AtomBytes(const char (&type)[5], const std::vector<uint8_t>& payload) {
  // The size counts its own four bytes and the four of the type, so a 3-byte payload gives 11.
  auto bytes = BigEndian32(static_cast<uint32_t>(payload.size() + 8));
  // Stopping at four leaves out the string literal's terminating null.
  bytes.insert(bytes.end(), type, type + 4);
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace testsupport
