/*
 * Edits movie trees through MovieAtom's setters and finalisers, then inspects the atoms directly,
 * through the getters, or after writing and parsing the bytes again. The edit tests cover
 * replacing, removing and creating atoms, sample tables, time code and chunk offsets. The finalise
 * tests check how seconds and sample durations become edit lists and header durations in the right
 * time scale. The last tests compare reported atom sizes with the bytes written.
 */
#include <gtest/gtest.h>

#include "ZelvoMetadata/QuickTime/FreeAtom.h"
#include "ZelvoMetadata/QuickTime/MovieAtom.h"
#include "ZelvoMetadata/QuickTime/SoundSampleDescription.h"
#include "ZelvoMetadata/QuickTime/TimeCodeSampleDescription.h"
#include "ZelvoMetadata/QuickTime/UnparsedAtom.h"
#include "ZelvoMetadata/QuickTime/VideoSampleDescription.h"
#include "ZelvoMetadata/support/MovieFixtures.h"

using namespace MovaraQuickTime64Atom;
using namespace testsupport;

namespace {


// The index counts all tracks, not only video ones. The path down to the sample table is followed
// without checks and the cast trusts the caller, so use this only on a video track that has those
// parts.
VideoSampleDescription* VideoDescription(const MovieAtom& movie, uint32_t global = 0) {
  return static_cast<VideoSampleDescription*>(movie.Tracks()[global]->MediaInformation()->SampleTable()->SampleDescription()->FirstEntry());
}

TEST(MovieAtomEdit, CodecConfigurationReplacesEarlierOnes) {
  MovieAtom movie = MakeMovie({{kVide, 1}});
  // A raw 'avcC' as a file could hold it, beside the typed one the edit makes.
  VideoDescription(movie)->AppendChild(std::make_unique<UnparsedAtom>(MakeFourCC("avcC"), std::vector<uint8_t>{9, 9}));
  AVCCAtom first(std::vector<uint8_t>{1, 2, 3});
  AVCCAtom second(std::vector<uint8_t>{4, 5});
  ASSERT_EQ(movie.SetAVCCAtom(&first, 0), 0u);
  ASSERT_EQ(movie.SetAVCCAtom(&second, 0), 0u);
  auto* description = VideoDescription(movie);
  size_t avcc = 0;
  // Counting by type also catches the raw atom, so a total of 1 proves that both it and the first
  // typed configuration are gone.
  for (const auto& child : description->Children()) avcc += child->Type() == MakeFourCC("avcC");
  EXPECT_EQ(avcc, 1u);
  ASSERT_NE(description->AVCC(), nullptr);
  EXPECT_EQ(description->AVCC()->Payload(), (std::vector<uint8_t>{4, 5}));
  // The movie has one track, so index 1 names none.
  EXPECT_EQ(movie.SetAVCCAtom(&first, 1), kAtomNotFound);
  // Sound media can't take a video configuration.
  MovieAtom sound = MakeMovie({{kSoun, 1}});
  EXPECT_EQ(sound.SetAVCCAtom(&first, 0), kAtomNotFound);
}

TEST(MovieAtomEdit, SpatialAudioSetAndRemoved) {
  MovieAtom movie = MakeMovie({{kVide, 1}, {kSoun, 2}});
  SA3DAtom spatial(std::vector<uint8_t>{0, 1, 2, 3});
  ASSERT_EQ(movie.SetSA3DAtom(&spatial, 0), 0u);
  SA3DAtom read;
  ASSERT_EQ(movie.GetSA3DAtom(&read, 0), 0u);
  EXPECT_EQ(read.Payload(), spatial.Payload());
  // Passing null removes the atom. Reading it afterwards still succeeds and yields an atom without
  // payload, whose size is the bare 8-byte header.
  ASSERT_EQ(movie.SetSA3DAtom(nullptr, 0), 0u);
  SA3DAtom none;
  ASSERT_EQ(movie.GetSA3DAtom(&none, 0), 0u);
  EXPECT_EQ(none.Size(), 8u);
}

TEST(MovieAtomEdit, SettersCreateMissingMediaParts) {
  MovieAtom movie = MakeMovie({{kVide, 1}});
  MediaAtom* media = movie.Tracks()[0]->Media();
  // With minf go the sample table and the sample description beneath it, so the setter has to
  // rebuild the whole path before it can store the configuration.
  media->RemoveChildren(MakeFourCC("minf"));
  AVCCAtom config(std::vector<uint8_t>{7});
  ASSERT_EQ(movie.SetAVCCAtom(&config, 0), 0u);
  ASSERT_NE(VideoDescription(movie), nullptr);
  EXPECT_EQ(VideoDescription(movie)->AVCC()->Payload(), std::vector<uint8_t>{7});
  // Parsing the result shows that the rebuilt parts are complete enough for the reader to accept.
  std::vector<uint8_t> bytes;
  movie.Write(bytes);
  MovieAtom parsed;
  EXPECT_EQ(parsed.Read(bytes), 0u);
}

TEST(MovieAtomEdit, TablesAndUserData) {
  MovieAtom movie = MakeMovie({{kVide, 1}});
  ASSERT_EQ(movie.SetContentsOfSyncSampleTable({1, 5, 9}, 0), 0u);
  // Each entry is a sample count and the duration of each of those samples: two of 100, then three
  // of 200.
  ASSERT_EQ(movie.SetContentsOfTimeToSampleTable({{2, 100}, {3, 200}}, 0), 0u);
  std::set<uint32_t> sync;
  std::vector<TimeToSampleEntry> stts;
  EXPECT_EQ(movie.GetContentsOfSyncSampleTable(&sync, 0), 0u);
  EXPECT_EQ(sync, (std::set<uint32_t>{1, 5, 9}));
  EXPECT_EQ(movie.GetContentsOfTimeToSampleTable(&stts, 0), 0u);
  EXPECT_EQ(stts, (std::vector<TimeToSampleEntry>{{2, 100}, {3, 200}}));

  UserDataAtom udta;
  udta.AppendChild(std::make_unique<ZelvoFirmwareAtom>(std::vector<uint8_t>{'F', 'W', 0}));
  auto tags = std::make_unique<ZelvoTagoraTagAtom>();
  tags->SetTags({1000, 2000});
  udta.AppendChild(std::move(tags));
  movie.SetUserDataAtom(&udta);
  // Setting the same atom twice must leave one udta in the movie, not two. The movie holds an atom
  // of its own, so its address differs from that of the local object.
  movie.SetUserDataAtom(&udta);
  ASSERT_NE(movie.UserData(), nullptr);
  EXPECT_NE(movie.UserData(), &udta);
  EXPECT_EQ(movie.FindAll<UserDataAtom>().size(), 1u);
  EXPECT_EQ(movie.UserData()->TagoraTagAtom()->Tags(), (std::vector<uint32_t>{1000, 2000}));
  // A new tag atom has 100 slots however few tags are set, here two.
  EXPECT_EQ(movie.UserData()->TagoraTagAtom()->SlotCount(), 100u);
}

TEST(MovieAtomEdit, TimeCodeReelNameAndDropFrame) {
  TrackOptions video{kVide, 1};
  // The reference names the time-code track by its track ID, 2, although that track sits at index
  // 1.
  video.timeCodeReferences = {2};
  MovieAtom movie = MakeMovie({video, {kTmcd, 2, 1, 1001, 30000}});
  ASSERT_EQ(movie.SetVideoTimeCodeReelName("Reel 7"), 0u);
  movie.SetVideoTimeCodeDropFrameTimeCode();
  std::vector<uint8_t> bytes;
  movie.Write(bytes);
  MovieAtom parsed;
  ASSERT_EQ(parsed.Read(bytes), 0u);
  uint32_t duration = 0, scale = 0;
  uint8_t fps = 0;
  char reel[16];
  ASSERT_EQ(parsed.GetVideoTimeCodeCalculationInformation(&duration, &scale, &fps, reel, sizeof reel), 0u);
  EXPECT_EQ(std::string(reel), "Reel 7");
  // 30000 / 1001 is about 29.97, and the expected rate is its whole part, not the nearest 30.
  EXPECT_EQ(fps, 29);
  auto* description = static_cast<TimeCodeSampleDescription*>(parsed.Tracks()[1]->MediaInformation()->SampleTable()->SampleDescription()->FirstEntry());
  // Bit 0 of the flags marks drop-frame counting. The pointer leads into the parsed tree, so the
  // clearing below shows through it.
  EXPECT_EQ(description->flags & 1u, 1u);
  parsed.ClearVideoTimeCodeDropFrameTimeCode();
  EXPECT_EQ(description->flags & 1u, 0u);
  // Without a time-code track there is nowhere to put the name.
  EXPECT_EQ(MakeMovie({{kVide, 1}}).SetVideoTimeCodeReelName("x"), kAtomMissing);
}

TEST(MovieAtomFinalize, VideoEditFromOffsetAndDuration) {
  // Offset and duration are in seconds, the expected values in units of 1/30000 s. An offset of
  // 0.5 becomes media time 15000 and leaves 300300 − 15000 = 285300; a duration of 0 means up to
  // the end. Five seconds make 150000. In the last case the movie header keeps 20 × 30000 = 600000
  // while the edit stops at 300300.
  struct Case {
    double offset, duration;
    uint64_t editDuration;
    int64_t mediaTime;
    uint64_t movieDuration;
  } cases[] = {
      {0.5, 0, 285300, 15000, 285300},  // 300 samples of 1001: total 300300
      {0, 0, 300300, 0, 300300},
      {0, 5, 150000, 0, 150000},
      {1, 20, 300300, 30000, 600000},   // the duration is capped at the media's
  };
  for (const auto& c : cases) {
    MovieAtom movie = MakeMovie({{kVide, 1, 300, 1001, 30000}, {kSoun, 2}});
    ASSERT_EQ(movie.FinalizeVideo(1001, 30000, c.offset, c.duration), 0u);
    TrackAtom* track = movie.Tracks()[0];
    ASSERT_EQ(track->Edit()->EditList()->Entries().size(), 1u);
    const auto& edit = track->Edit()->EditList()->Entries()[0];
    EXPECT_EQ(edit.trackDuration, c.editDuration) << c.offset << " " << c.duration;
    EXPECT_EQ(edit.mediaTime, c.mediaTime);
    // The rate is 16.16 fixed point, so 0x10000 is normal speed.
    EXPECT_EQ(edit.mediaRate, 0x10000u);
    EXPECT_EQ(track->TrackHeader()->duration, c.editDuration);
    // The media keeps its full length whatever the edit shows of it.
    EXPECT_EQ(track->Media()->MediaHeader()->duration, 300300u);
    EXPECT_EQ(movie.MovieHeader()->timeScale, 30000u);
    EXPECT_EQ(movie.MovieHeader()->duration, c.movieDuration);
  }
  // A movie without tracks is refused in the same way as one with sound alone.
  EXPECT_EQ(MakeMovie({}).FinalizeVideo(1001, 30000, 0, 0), kAtomWrongMedia);
  EXPECT_EQ(MakeMovie({{kSoun, 1}}).FinalizeVideo(1001, 30000, 0, 0), kAtomWrongMedia);
}

// Samples of their own durations: the media lasts what they add up to.
TEST(MovieAtomFinalize, VariableDurationsMakeTheMediaDuration) {
  MovieAtom movie;
  uint32_t index = 0;
  ASSERT_EQ(movie.CreateVideoTrack(64, 48, 1, 1, 24, MakeFourCC("avc1"), 0, 0, "c", "h", &index), 0u);
  // Each call adds a chunk of one 10-byte sample. The durations add up to 2560, whereas four
  // samples at the nominal 512 passed to FinalizeVideo would give 2048.
  for (uint32_t d : {512u, 512u, 1024u, 512u}) ASSERT_EQ(movie.SetVideoChunkRetrievalInformation(100 * d, 1, {10}, d, 0), 0u);
  ASSERT_EQ(movie.FinalizeVideo(512, 15360, 0, 0), 0u);
  EXPECT_EQ(movie.Tracks()[0]->Media()->MediaHeader()->duration, 2560u);
  EXPECT_EQ(movie.Tracks()[0]->TrackHeader()->duration, 2560u);
}

// A chunk past 4 GiB moves the chunk offsets into the 64-bit table, none lost.
TEST(MovieAtomEdit, ChunkOffsetsPastFourGigabytes) {
  MovieAtom movie;
  uint32_t index = 0;
  ASSERT_EQ(movie.CreateVideoTrack(64, 48, 1, 1, 24, MakeFourCC("avc1"), 0, 0, "c", "h", &index), 0u);
  const uint64_t far = (uint64_t{1} << 32) + 123;
  // UINT32_MAX is the last offset a 32-bit entry can hold. The one after it forces the wider
  // table, and the two already stored must move along.
  for (uint64_t offset : {uint64_t{48}, uint64_t{UINT32_MAX}, far, far + 10}) {
    ASSERT_EQ(movie.SetVideoChunkRetrievalInformation(offset, 1, {10}, 512, 0), 0u);
  }
  std::vector<uint8_t> bytes;
  movie.Write(bytes);
  MovieAtom read;
  ASSERT_EQ(read.Read(bytes), 0u);
  std::vector<uint64_t> offsets;
  // Each chunk holds one sample, so the offset of sample i is that of chunk i.
  for (uint64_t i = 0; i < 4; ++i) {
    uint64_t at = 0;
    uint32_t size = 0;
    ASSERT_EQ(read.GetVideoSampleRetrievalInformationFromSampleIndex(i, 0, &at, &size), 0u);
    offsets.push_back(at);
  }
  EXPECT_EQ(offsets, (std::vector<uint64_t>{48, UINT32_MAX, far, far + 10}));
  EXPECT_TRUE(read.Tracks()[0]->MediaInformation()->SampleTable()->ChunkOffsets()->Is64Bit());
}

// The telemetry track written here is what the telemetry readers look for.
TEST(MovieAtomEdit, TelemetryTrackDescription) {
  MovieAtom movie;
  ASSERT_EQ(movie.CreateZelvoMetadataTrack("Zelvo MET"), 0u);
  auto* table = movie.Tracks()[0]->MediaInformation()->SampleTable();
  EXPECT_EQ(table->SampleDescription()->FirstEntry()->Type(), MakeFourCC("zvmd"));
  EXPECT_TRUE(movie.HasZelvoMetadata());
}

TEST(MovieAtomFinalize, EditListTakesOneEntry) {
  EditListAtom list;
  EXPECT_EQ(list.SetEditListTableEntryValues(100, 5, 1.0), 0u);
  // The refused second call must leave the first entry as it was.
  EXPECT_EQ(list.SetEditListTableEntryValues(200, 6, 0.5), kAtomNotApplicable);
  ASSERT_EQ(list.Entries().size(), 1u);
  EXPECT_EQ(list.Entries()[0], (EditListTableEntry{100, 5, 0x10000}));
  // An entry is written as three 32-bit values.
  EXPECT_EQ(EditListTableEntry::Size(), 12u);
}

TEST(MovieAtomFinalize, TelemetryAndTimeCode) {
  TrackOptions video{kVide, 1, 300, 1001, 30000};
  // The reference is to track ID 3, the time-code track at index 2.
  video.timeCodeReferences = {3};
  TrackOptions telemetry{kMeta, 2, 10, 1000, 10000};
  telemetry.handlerName = "Zelvo MET";
  MovieAtom movie = MakeMovie({video, telemetry, {kTmcd, 3, 1, 1001, 30000}});
  ASSERT_EQ(movie.FinalizeVideo(1001, 30000, 0, 0), 0u);
  // This follows FinalizeVideo because the edit's duration is expected in the movie's scale of
  // 30000, while its start stays in the track's own: 0.25 s × 10000 = 2500.
  ASSERT_EQ(movie.FinalizeZelvoMetadata(0, 1000, 10000, 0.25, 0), 0u);
  TrackAtom* meta = movie.Tracks()[1];
  // 10 samples of 0.1 s in a movie at 30000.
  EXPECT_EQ(meta->Edit()->EditList()->Entries()[0], (EditListTableEntry{30000, 2500, 0x10000}));
  EXPECT_EQ(meta->Media()->MediaHeader()->duration, 10000u);
  ASSERT_EQ(movie.FinalizeVideoTimeCode(30000, 300300), 0u);
  TrackAtom* tmcd = movie.Tracks()[2];
  EXPECT_EQ(tmcd->TrackHeader()->duration, 300300u);
  // One time-code sample spans the whole video, so the table shrinks to a single entry.
  EXPECT_EQ(tmcd->MediaInformation()->SampleTable()->TimeToSample()->Entries(), (std::vector<TimeToSampleEntry>{{1, 300300}}));
  // The first argument counts telemetry tracks, and there is only one.
  EXPECT_EQ(movie.FinalizeZelvoMetadata(1, 1000, 10000, 0, 0), kAtomMissing);
  // A time-code finalisation on a track of another kind.
  EXPECT_EQ(movie.Tracks()[0]->FinalizeTimeCode(30000, 10), kAtomNotApplicable);
}

TEST(MovieAtomSizes, SizeIsTheWrittenLength) {
  MovieAtom movie = MakeMovie({{kVide, 1}, {kSoun, 2}});
  // The atom takes 8 bytes of header and 16 of payload, the 24 expected below.
  movie.AppendChild(std::make_unique<UnparsedAtom>(MakeFourCC("iods"), std::vector<uint8_t>(16, 1)));
  std::vector<uint8_t> bytes;
  movie.Write(bytes);
  EXPECT_EQ(movie.Size(), bytes.size());
  EXPECT_EQ(movie.GetDiskSizeOfUnparsedAtoms(), 24u);
  EXPECT_EQ(movie.MovieHeader()->Size(), 108u);
}

TEST(FreeAtom, SizesIncludingTheBareHeader) {
  // The total includes the header, so 8 is the smallest size accepted. A total of 2^32 no longer
  // fits the 32-bit size field and needs the 16-byte header.
  struct Case {
    uint64_t total;
    uint32_t result;
    uint64_t header;
  } cases[] = {{8, 0, 8}, {100, 0, 8}, {7, kAtomBadArgument, 8}, {0, kAtomBadArgument, 8}, {uint64_t{1} << 32, 0, 16}};
  for (const auto& c : cases) {
    FreeAtom free;
    EXPECT_EQ(free.SetSize(c.total), c.result) << c.total;
    if (c.result == 0) {
      EXPECT_EQ(free.Size(), c.total);
      EXPECT_EQ(free.HeaderSize(), c.header);
    }
  }
  // At the minimum the atom is nothing but its size and type.
  FreeAtom tight;
  ASSERT_EQ(tight.SetSize(8), 0u);
  GenericBuffer buffer;
  ASSERT_EQ(tight.Write(buffer), 0u);
  EXPECT_EQ(std::vector<uint8_t>(buffer.bytes().begin(), buffer.bytes().end()), (std::vector<uint8_t>{0, 0, 0, 8, 'f', 'r', 'e', 'e'}));
}

}  // namespace
