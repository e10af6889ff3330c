/*
 * Asks MovieAtom for tracks, edits, descriptions and sample positions, mostly on trees that were
 * written and parsed again. Track lookups tell apart the position in the file, the position among
 * tracks of one type, and the track ID. Outputs are often preset to odd values, which shows
 * whether a call wrote them. Sample lookups combine the size, sample-to-chunk and offset tables,
 * including tables that do not agree with each other.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ZelvoMetadata/QuickTime/MovieAtom.h"
#include "ZelvoMetadata/QuickTime/SoundSampleDescription.h"
#include "ZelvoMetadata/QuickTime/VideoSampleDescription.h"
#include "ZelvoMetadata/support/MovieFixtures.h"

using namespace MovaraQuickTime64Atom;
using namespace testsupport;

namespace {


// Written and read back, so every query also runs on a parsed tree.
MovieAtom Reparsed(const MovieAtom& movie) {
  std::vector<uint8_t> bytes;
  movie.Write(bytes);
  MovieAtom parsed;
  EXPECT_EQ(parsed.Read(bytes), 0u);
  return parsed;
}

// The pointer leads into the movie's own tree, so changes through it alter that movie, which has
// to outlive it.
SampleTableAtom* TableOf(const MovieAtom& movie, uint32_t global) { return movie.Tracks()[global]->MediaInformation()->SampleTable(); }

TEST(MovieAtomLookup, TrackOfATypeCountsOnlyThatType) {
  MovieAtom movie = Reparsed(MakeMovie({{kVide, 1}, {kSoun, 2}, {kTmcd, 3}, {kSoun, 4}}));
  struct Case {
    FourCC type;
    uint32_t n;
    uint32_t global;
  } cases[] = {{kSoun, 1, 3}, {kSoun, 0, 1}, {kVide, 0, 0}, {kVide, 1, kNoTrack}, {kTmcd, 0, 2}, {kMeta, 0, kNoTrack}};
  for (const auto& c : cases) EXPECT_EQ(movie.FindGlobalTrackIndexOfTypeAtIndex(c.type, c.n), c.global) << FourCCString(c.type) << c.n;

  MovieAtom mixed = MakeMovie({{kVide, 1}, {kSoun, 2}, {kVide, 3}});
  uint32_t global = 0;
  EXPECT_EQ(mixed.FindGlobalTrackIndexOfTypeAtIndex(kVide, 1), 2u);
  // Global track 1 is a sound track, but as an audio index 1 would mean a second one, which this
  // movie lacks.
  EXPECT_EQ(mixed.MapAudioTrackIndexToGlobalTrackIndex(1, &global), kAtomNotFound);
  EXPECT_EQ(mixed.MapAudioTrackIndexToGlobalTrackIndex(0, nullptr), kAtomNotFound);
}

TEST(MovieAtomLookup, TimeCodeTrackIsFoundByTrackID) {
  // IDs in file order 1, 2, 3: the reference to ID 3 is global track 2.
  TrackOptions video{kVide, 1};
  video.timeCodeReferences = {3};
  MovieAtom movie = Reparsed(MakeMovie({video, {kSoun, 2}, {kTmcd, 3}}));
  uint32_t global = 99;
  ASSERT_EQ(movie.GetVideoTimeCodeTrackIndex(&global), 0u);
  EXPECT_EQ(global, 2u);

  // IDs out of order: the track whose header carries the ID, not the one at ID − 1.
  video.timeCodeReferences = {7};
  // ID 7 belongs to the second track, so the answer is 1; treating the ID as a position would
  // point past the three tracks.
  MovieAtom shuffled = MakeMovie({video, {kTmcd, 7}, {kSoun, 2}});
  ASSERT_EQ(shuffled.GetVideoTimeCodeTrackIndex(&global), 0u);
  EXPECT_EQ(global, 1u);

  video.timeCodeReferences = {9};
  // A reference to an ID that no track carries counts as missing, as do having no reference and
  // having no tracks at all.
  EXPECT_EQ(MakeMovie({video, {kTmcd, 7}}).GetVideoTimeCodeTrackIndex(&global), kAtomMissing);
  EXPECT_EQ(MakeMovie({{kVide, 1}}).GetVideoTimeCodeTrackIndex(&global), kAtomMissing);
  EXPECT_EQ(MakeMovie({}).GetVideoTimeCodeTrackIndex(&global), kAtomMissing);
  EXPECT_EQ(movie.GetVideoTimeCodeTrackIndex(nullptr), kAtomNotFound);
}

TEST(MovieAtomLookup, TelemetryTracksByHandlerName) {
  TrackOptions telemetry{kMeta, 2};
  // The tab is byte 9, the length of the name, so this is a counted string. The lookup must match
  // it against the plain name.
  telemetry.handlerName = "\tZelvo MET";
  TrackOptions other{kMeta, 3};
  other.handlerName = "Other";
  MovieAtom movie = Reparsed(MakeMovie({{kVide, 1}, other, telemetry}));
  // The 42 must be gone afterwards, since the call replaces the contents. The expected index 1
  // counts 'meta' tracks only; in the file this track is at index 2.
  std::vector<uint32_t> indices{42};
  ASSERT_EQ(movie.GetZelvoMetadataTrackIndices("Zelvo MET", &indices), 0u);
  EXPECT_EQ(indices, std::vector<uint32_t>{1});
  EXPECT_EQ(movie.GetZelvoMetadataTrackIndices("Zelvo MET", nullptr), kAtomNotFound);
  // Only the first 'meta' track is asked.
  EXPECT_FALSE(movie.HasZelvoMetadata());
  EXPECT_TRUE(Reparsed(MakeMovie({telemetry, other})).HasZelvoMetadata());
  EXPECT_FALSE(MakeMovie({{kVide, 1}}).HasZelvoMetadata());
}

TEST(MovieAtomLookup, MediaStartSkipsEmptyEdits) {
  // A media time of −1 marks an empty edit. The start comes from the first entry that is not
  // empty, so {−1, −1, 2002} gives 2002. A list of empty edits alone succeeds with 0, an empty
  // list is not found, and an edit atom without a list is missing.
  struct Case {
    std::vector<EditListTableEntry> edits;
    bool withList;
    uint32_t result;
    uint32_t start;
  } cases[] = {
      {{{100, -1, 0x10000}, {200, 1001, 0x10000}}, true, 0, 1001},
      {{{100, -1, 0x10000}, {50, -1, 0x10000}, {200, 2002, 0x10000}}, true, 0, 2002},
      {{{100, -1, 0x10000}}, true, 0, 0},
      {{}, true, kAtomNotFound, 0},
      {{}, false, kAtomMissing, 0},
  };
  for (const auto& c : cases) {
    MovieAtom movie = MakeMovie({{kVide, 1}});
    EditAtom* edit = movie.Tracks()[0]->EnsureEdit();
    if (c.withList) {
      auto list = std::make_unique<EditListAtom>();
      list->MutableEntries() = c.edits;
      edit->AppendChild(std::move(list));
    }
    MovieAtom parsed = Reparsed(movie);
    // The 77 shows that the start is written in every case, with 0 on failure.
    uint32_t start = 77;
    EXPECT_EQ(parsed.GetVideoMediaStart(&start, 0), c.result);
    EXPECT_EQ(start, c.start);
  }
  uint32_t start = 77;
  // A track that has no edit atom starts at 0 and is no error, unlike an edit atom without its
  // list.
  EXPECT_EQ(MakeMovie({{kVide, 1}}).GetVideoMediaStart(&start, 0), 0u);
  EXPECT_EQ(start, 0u);
}

TEST(MovieAtomLookup, VideoDescriptionQueries) {
  MovieAtom movie = MakeMovie({{kVide, 1, 300, 1001, 30000}});
  auto* description = static_cast<VideoSampleDescription*>(TableOf(movie, 0)->SampleDescription()->FirstEntry());
  // A 31-byte compressor name.
  description->compressorName[0] = 31;
  std::memset(&description->compressorName[1], 'x', 31);
  description->SetColorParameterType(MakeFourCC("nclc"));
  MovieAtom parsed = Reparsed(movie);

  uint32_t frames = 0, duration = 0, scale = 0, width = 0, height = 0, type = 0;
  EXPECT_EQ(parsed.GetNumberOfFrames(&frames, 0), 0u);
  EXPECT_EQ(frames, 300u);
  EXPECT_EQ(parsed.GetVideoFrameRate(&duration, &scale, 0), 0u);
  EXPECT_EQ(duration, 1001u);
  EXPECT_EQ(scale, 30000u);
  EXPECT_EQ(parsed.GetFrameDimensions(&width, &height, 0), 0u);
  EXPECT_EQ(width, 64u);
  EXPECT_EQ(height, 48u);
  EXPECT_EQ(parsed.GetVideoCodecType(&type, 0), 0u);
  EXPECT_EQ(type, MakeFourCC("avc1"));
  EXPECT_EQ(parsed.GetColorParameterType(&type, 0), 0u);
  EXPECT_EQ(type, MakeFourCC("nclc"));
  char name[32];
  // The fill value makes sure that the closing zero in name[31] is written by the call and was not
  // there before.
  std::memset(name, 0x55, sizeof name);
  EXPECT_EQ(parsed.GetVideoCodecName(name, 0), 0u);
  EXPECT_EQ(std::string(name, 31), std::string(31, 'x'));
  EXPECT_EQ(name[31], 0);
  // There is one video track, so index 1 is refused.
  EXPECT_EQ(parsed.GetNumberOfFrames(&frames, 1), kAtomNotFound);
  // Sound media asked for a video property.
  MovieAtom sound = MakeMovie({{kSoun, 1}});
  EXPECT_EQ(sound.GetVideoCodecVendorType(&type, 0), kAtomNotFound);
}

// The frame duration is the media's duration over its samples; one that 32 bits cannot hold
// (a crafted media header) is refused like a track without samples, the outputs untouched.
TEST(MovieAtomLookup, VideoFrameRateThatDoesNotFitIsRefused) {
  struct Case {
    uint32_t samples;
    uint64_t mediaDuration;
    uint32_t status, duration;
  };
  const Case cases[] = {
      {2, 2 * uint64_t{0xFFFFFFFF}, 0, 0xFFFFFFFF},       // the largest that fits
      {2, 2 * uint64_t{0xFFFFFFFF} + 2, 2, 7},            // one more per sample
      {1, uint64_t{1} << 40, 2, 7},
      {3, 3003, 0, 1001},
  };
  for (const Case& c : cases) {
    MovieAtom movie = MakeMovie({{kVide, 1, c.samples, 1001, 30000}});
    // Set directly, the header's duration no longer has to agree with the sample table, as in a
    // crafted file.
    movie.Tracks()[0]->Media()->MediaHeader()->duration = c.mediaDuration;
    // The 7 and 9 must still be there after a refusal.
    uint32_t duration = 7, scale = 9;
    EXPECT_EQ(movie.GetVideoFrameRate(&duration, &scale, 0), c.status) << c.mediaDuration;
    EXPECT_EQ(duration, c.duration) << c.mediaDuration;
    EXPECT_EQ(scale, c.status == 0 ? 30000u : 9u) << c.mediaDuration;
  }
}

TEST(MovieAtomLookup, SoundQueries) {
  MovieAtom movie = MakeMovie({{kVide, 1}, {kSoun, 2, 20, 1024, 44100}});
  MovieAtom parsed = Reparsed(movie);
  double rate = 0;
  uint32_t channels = 0, sampleDuration = 7, timeScale = 0;
  // Index 0 counts sound tracks, so it reaches the track at position 1 in the file; index 1 is
  // refused below.
  EXPECT_EQ(parsed.GetAudioSampleRate(&rate, 0), 0u);
  EXPECT_EQ(rate, 44100.0);
  EXPECT_EQ(parsed.GetNumAudioChannels(&channels, 0), 0u);
  EXPECT_EQ(channels, 2u);
  EXPECT_EQ(parsed.GetAudioTimeScale(&timeScale, 0), 0u);
  EXPECT_EQ(timeScale, 44100u);
  // A version 0 description says nothing of the sample duration.
  EXPECT_EQ(parsed.GetAudioSampleDuration(&sampleDuration, 0), 0u);
  // The preset 7 becomes 0, so success with 0 means the duration is unknown.
  EXPECT_EQ(sampleDuration, 0u);
  EXPECT_EQ(parsed.GetAudioSampleRate(&rate, 1), kAtomNotFound);
}

TEST(MovieAtomLookup, SampleRetrievalWalksChunks) {
  MovieAtom movie = MakeMovie({{kVide, 1, 6}});
  auto* table = TableOf(movie, 0);
  table->SampleSizes()->SetSizes({10, 20, 30, 40, 50, 60});
  // Each entry gives the first chunk it applies to, counted from 1, the samples per chunk and the
  // description index. Chunks 1 and 2 hold two samples each, chunks 3 and 4 one each. Sample 3,
  // counted from 0, is the second in chunk 2 and follows the 30 bytes of sample 2: 2000 + 30 =
  // 2030.
  table->SampleToChunk()->entries = {{1, 2, 1}, {3, 1, 1}};
  table->ChunkOffsets()->offsets = {1000, 2000, 3000, 4000};
  MovieAtom parsed = Reparsed(movie);
  struct Case {
    uint64_t sample;
    uint32_t result;
    uint64_t offset;
    uint32_t size;
  } cases[] = {{0, 0, 1000, 10}, {1, 0, 1010, 20}, {2, 0, 2000, 30}, {3, 0, 2030, 40}, {4, 0, 3000, 50}, {5, 0, 4000, 60}, {6, kAtomNotFound, 0, 0}};
  for (const auto& c : cases) {
    uint64_t offset = 0;
    uint32_t size = 0;
    EXPECT_EQ(parsed.GetVideoSampleRetrievalInformationFromSampleIndex(c.sample, 0, &offset, &size), c.result) << c.sample;
    EXPECT_EQ(offset, c.offset) << c.sample;
    EXPECT_EQ(size, c.size) << c.sample;
  }
  // Sample-to-chunk tables that name chunks the offsets don't have.
  uint64_t offset = 0;
  uint32_t size = 0;
  // The table belongs to the original movie, so these queries go to it and not to the parsed copy.
  // No entry covers chunk 1, so even sample 0 has no place.
  table->SampleToChunk()->entries = {{9, 2, 1}};
  EXPECT_EQ(movie.GetVideoSampleRetrievalInformationFromSampleIndex(0, 0, &offset, &size), kAtomNotFound);
  // The second entry starts beyond the four chunks and never applies. At two samples per chunk,
  // sample 5 is the second in chunk 3, at 3000 + 50.
  table->SampleToChunk()->entries = {{1, 2, 1}, {9, 1, 1}};
  EXPECT_EQ(movie.GetVideoSampleRetrievalInformationFromSampleIndex(5, 0, &offset, &size), 0u);
  EXPECT_EQ(offset, 3050u);
  // With one sample per chunk, the four offsets reach only samples 0 to 3, so sample 5 is not
  // found.
  table->SampleToChunk()->entries = {{1, 1, 1}, {2, 1, 1}, {90, 1, 1}};
  EXPECT_EQ(movie.GetVideoSampleRetrievalInformationFromSampleIndex(5, 0, &offset, &size), kAtomNotFound);
}

}  // namespace
