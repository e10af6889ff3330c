/*
 * Tests reading movies from disk: finding and parsing the movie atom, describing tracks, fetching
 * samples, the time code, and recognizing source files. Most tests generate a movie with ffmpeg,
 * open it and compare the reader's answers with the encoder settings or with the raw bytes of the
 * file. The layout test needs no ffmpeg, as it assembles small files by hand to steer the search
 * through their top-level atoms. Errors met while reading carry kReadSide in their code, while bad
 * arguments come back without it.
 */
#include <gtest/gtest.h>

#include "QuickTimeTestSupport.h"
#include "ZelvoMetadata/IO/FileBuffer.h"
#include "ZelvoMetadata/support/MovieFixtures.h"
#include "zelvo-lib-quicktime64/QuickTimeAudioTrackInfo.h"
#include "zelvo-lib-quicktime64/QuickTimeReader.h"
#include "zelvo-lib-quicktime64/QuickTimeVideoTrackInfo.h"

using namespace MovaraQuickTime64Atom;
using namespace testsupport;

namespace {

using Reader = QuickTimeReader<SyncFileReader>;

// Keeps the generated movies in one temporary folder per test, and skips the test when ffmpeg is
// not available.
class QuickTimeReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  }
  std::filesystem::path Movie(const std::string& name, bool withSound = true, const std::string& extra = "") {
    auto path = folder_ / name;
    EXPECT_TRUE(MakeTestMovie(path, withSound, extra));
    return path;
  }
  TemporaryFolder folder_;
};

TEST_F(QuickTimeReaderTest, MovieAtomOfFFmpegFilesRoundTrips) {
  // The three movies vary the container, an added time code, and the place of the movie atom,
  // which faststart moves ahead of the media data.
  for (const auto& [name, extra] : std::vector<std::pair<std::string, std::string>>{
           {"a.mp4", ""}, {"b.mov", "-timecode 01:00:00:00"}, {"c.mp4", "-movflags +faststart"}}) {
    auto path = Movie(name, true, extra);
    Reader reader;
    FileBuffer moov;
    ASSERT_EQ(reader.Open(path.string(), moov), 0u) << name;
    auto file = ReadFileBytes(path);
    // Without this check a wrong offset or size would send the iterators below past the end of the
    // file's bytes.
    ASSERT_LE(reader.MoovAtomOffset() + reader.MoovAtomSize(), file.size());
    std::vector<uint8_t> original(file.begin() + static_cast<ptrdiff_t>(reader.MoovAtomOffset()),
                                  file.begin() + static_cast<ptrdiff_t>(reader.MoovAtomOffset() + reader.MoovAtomSize()));
    EXPECT_EQ(std::vector<uint8_t>(moov.bytes().begin(), moov.bytes().end()), original) << name;
    std::vector<uint8_t> written;
    reader.GetMovieAtom().Write(written);
    // Byte equality means that parsing loses nothing, including atoms the reader has no use for.
    EXPECT_EQ(written, original) << name;
    EXPECT_EQ(reader.GetMovieAtom().Size(), original.size()) << name;
  }
}

TEST_F(QuickTimeReaderTest, TrackInfoOfAnH264AndAACMovie) {
  auto path = Movie("a.mp4");
  Reader reader;
  ASSERT_EQ(reader.Open(path.string()), 0u);
  QuickTimeVideoTrackInfo video;
  ASSERT_EQ(video.read(&reader, 0), 0u);
  EXPECT_EQ(video.numberOfFrames, 30u);
  EXPECT_EQ(video.width, 64u);
  EXPECT_EQ(video.height, 48u);
  EXPECT_EQ(video.codecType, MakeFourCC("avc1"));
  ASSERT_NE(video.timeScale, 0u);
  // Integer division, so a slightly uneven duration would still pass as 30. The time scale is
  // known not to be 0 by now.
  EXPECT_EQ(video.timeScale / video.sampleDuration, 30u);
  ASSERT_TRUE(video.avcC.has_value());
  EXPECT_EQ(video.avcC->Payload()[0], 1);  // configuration version
  EXPECT_FALSE(video.hvcC.has_value());
  // Sync samples are numbered from 1: 30 frames with a key frame every 10 give 1, 11 and 21.
  EXPECT_EQ(video.syncSamples, (std::set<uint32_t>{1, 11, 21}));  // -g 10
  EXPECT_EQ(video.handlerName, "VideoHandler");
  QuickTimeVideoTrackInfo copy = video;
  EXPECT_EQ(copy.avcC->Payload(), video.avcC->Payload());

  QuickTimeAudioTrackInfo audio;
  ASSERT_EQ(audio.read(&reader, 0), 0u);
  EXPECT_EQ(audio.sampleRate, 48000u);
  EXPECT_EQ(audio.timeScale, 48000u);
  EXPECT_EQ(audio.dataFormat, MakeFourCC("mp4a"));
  EXPECT_EQ(audio.sampleDuration, 1024u);  // from the time-to-sample table
  EXPECT_EQ(audio.endianness, 1u);
  EXPECT_TRUE(audio.soundDescriptionExtension.has_value());
  EXPECT_FALSE(audio.spatialAudio.has_value());
  // Every packet, the shorter last one too.
  uint32_t packets = 0;
  for (const auto& entry : audio.timeToSample) packets += entry.count;
  EXPECT_EQ(audio.numberOfSamples, packets);
  // The division rounds down, so a final packet shorter than 1024 can push the real count above
  // it.
  EXPECT_GE(audio.numberOfSamples, audio.mediaDuration / 1024);

  QuickTimeAudioTrackInfo none;
  // Track indices start at 0 and the movie has one sound track, so 1 finds nothing.
  EXPECT_EQ(none.read(&reader, 1), kAtomNotFound | kReadSide);
  EXPECT_EQ(none.read(nullptr, 0), kAtomBadArgument);
}

TEST_F(QuickTimeReaderTest, SamplesReadFromTheirOffsets) {
  auto path = Movie("a.mp4");
  Reader reader;
  ASSERT_EQ(reader.Open(path.string()), 0u);
  FileBuffer sample;
  ASSERT_EQ(reader.ReadVideoSampleAtSampleIndex(0, sample, 0), 0u);
  uint64_t offset = 0;
  uint32_t size = 0;
  // The position is asked of the movie atom separately, so the sample can be compared with the
  // bytes found there in the file.
  ASSERT_EQ(reader.GetMovieAtom().GetVideoSampleRetrievalInformationFromSampleIndex(0, 0, &offset, &size), 0u);
  auto file = ReadFileBytes(path);
  // Must hold before the comparison below, which takes its length from the sample alone.
  ASSERT_EQ(sample.availableLength(), size);
  EXPECT_TRUE(std::equal(sample.bytes().begin(), sample.bytes().end(), file.begin() + static_cast<ptrdiff_t>(offset)));
  ASSERT_EQ(reader.ReadAudioSampleAtSampleIndex(0, 3, sample), 0u);
  EXPECT_GT(sample.availableLength(), 0u);
  // Sample indices start at 0, unlike sync sample numbers, so 30 is the first one past the end.
  EXPECT_EQ(reader.ReadVideoSampleAtSampleIndex(30, sample, 0), kAtomNotFound | kReadSide);
  EXPECT_EQ(reader.ReadZelvoMetadataSampleAtSampleIndex(0, 0, sample), kAtomNotFound | kReadSide);
}

TEST_F(QuickTimeReaderTest, TimeCodeOfAMovie) {
  auto path = Movie("tc.mov", false, "-timecode 01:02:03:04");
  Reader reader;
  ASSERT_EQ(reader.Open(path.string()), 0u);
  QuickTime64TimeCodeRecord record;
  ASSERT_EQ(reader.GetVideoTimeCode(&record, true), 0u);
  EXPECT_EQ(record.hours, 1);
  EXPECT_EQ(record.minutes, 2);
  EXPECT_EQ(record.seconds, 3);
  EXPECT_EQ(record.frames, 4);
  // 3723 seconds at 30 frames each plus 4 make 111694.
  EXPECT_EQ(record.frameCount, (3600u + 120u + 3u) * 30u + 4u);
  EXPECT_EQ(reader.GetVideoTimeCode(nullptr, true), kAtomBadArgument);
  Reader plain;
  ASSERT_EQ(plain.Open(Movie("plain.mp4").string()), 0u);
  EXPECT_NE(plain.GetVideoTimeCode(&record, true), 0u);
}

TEST_F(QuickTimeReaderTest, ZelvoSourcesByHandlerNameFirmwareOrEncodingTool) {
  struct Case {
    std::string extra;
    bool withFirmware;
    // Any one of three marks is enough: the handler name, the firmware atom or the encoding tool.
    // The Zelvox row shows that the tool is not matched by its beginning.
    bool supported;
  } cases[] = {
      {"", false, false},
      {"-metadata:s:v handler_name='Zelvo AVC'", false, true},
      {"-metadata encoding_tool=Zelvo", false, true},
      {"-metadata encoding_tool=Zelvox", false, false},
      {"", true, true},
      {"empty handler name", false, false},
  };
  int i = 0;
  for (const auto& c : cases) {
    // This row's text is only a marker. It is kept from ffmpeg, and the empty name is written into
    // the movie atom afterwards.
    bool emptyName = c.extra == "empty handler name";
    auto path = Movie("s" + std::to_string(i++) + ".mp4", false, emptyName ? "" : c.extra);
    if (emptyName) {
      ASSERT_TRUE(RewriteMovieAtom(path, [](MovieAtom& movie) {
        movie.Tracks()[0]->Media()->ReplaceChild(std::make_unique<HandlerReferenceAtom>(MakeFourCC("mhlr"), MakeFourCC("vide"), ""));
      }));
    }
    if (c.withFirmware) {
      ASSERT_TRUE(RewriteMovieAtom(path, [](MovieAtom& movie) {
        if (!movie.UserData()) {
          UserDataAtom empty;
          movie.SetUserDataAtom(&empty);
        }
        movie.UserData()->AppendChild(std::make_unique<ZelvoFirmwareAtom>(std::vector<uint8_t>{'H', '1', 0}));
      }));
    }
    Reader reader;
    ASSERT_EQ(reader.Open(path.string()), 0u);
    // Starts as the opposite of the expected answer, so the check passes only if the call stores a
    // result, even when it returns an error.
    bool supported = !c.supported;
    // A video track without a handler name can't be asked.
    uint32_t expected = emptyName ? (kAtomWrongMedia | kReadSide) : 0u;
    EXPECT_EQ(reader.IsSupportedZelvoSourceFile(&supported), expected) << c.extra;
    EXPECT_EQ(supported, c.supported) << c.extra;
  }
}

// Files laid out by hand: what the movie atom search makes of their top-level atoms.
TEST(QuickTimeReaderLayout, FindMoovAtom) {
  TemporaryFolder folder;
  MovieAtom movie = MakeMovie({{MakeFourCC("vide"), 1}});
  std::vector<uint8_t> moov;
  movie.Write(moov);
  auto free16 = AtomBytes("free", std::vector<uint8_t>(8, 0));
  // A size field of 1 announces a 64-bit size after the type: 8 + 8 + 8 data bytes make 24. Behind
  // the 16 bytes of free16, moov then starts at 40.
  auto large = Concat({BigEndian32(1), {'m', 'd', 'a', 't'}, {0, 0, 0, 0, 0, 0, 0, 24}, std::vector<uint8_t>(8, 7)});
  auto zero = Concat({BigEndian32(0), {'m', 'd', 'a', 't'}, std::vector<uint8_t>(8, 7)});
  // Holds separate results for the search and for Open. When the search fails Open returns 1
  // whatever the search reported; a truncated atom is still found, since its header is intact, and
  // fails only in Open with 0x10006.
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    uint32_t find;
    uint32_t open;
    uint64_t offset;
  } cases[] = {
      {"moov first", moov, 0, 0, 0},
      {"after free", Concat({free16, moov}), 0, 0, 16},
      {"after a 64-bit mdat", Concat({free16, large, moov}), 0, 0, 40},
      {"illegal first atom", Concat({AtomBytes("junk", std::vector<uint8_t>(8, 0)), moov}), 0x10002, 1, 0},
      {"size 0", Concat({free16, zero, moov}), 0x10001, 1, 0},
      {"no movie atom", Concat({free16, free16}), 0x10003, 1, 0},
      {"truncated movie atom", Concat({free16, std::vector<uint8_t>(moov.begin(), moov.end() - 10)}), 0, 0x10006, 16},
      {"empty", {}, 0x10003, 1, 0},
  };
  for (const auto& c : cases) {
    auto path = folder / "f.mov";
    WriteFileBytes(path, c.file);
    Reader probe;
    // Opens just the underlying file, so the search can be tested without Open parsing the movie.
    ASSERT_EQ(probe.GetFileReader().Open(path.string()), 0u);
    uint64_t offset = 0, size = 0;
    EXPECT_EQ(probe.FindMoovAtom(&offset, &size), c.find) << c.name;
    if (c.find == 0) {
      EXPECT_EQ(offset, c.offset) << c.name;
    }
    Reader reader;
    EXPECT_EQ(reader.Open(path.string()), c.open) << c.name;
  }
  // Through a file the caller opened.
  WriteFileBytes(folder / "f.mov", Concat({free16, moov}));
  // Declared before the reader that uses it, so it is destroyed after it.
  FileIO file;
  ASSERT_EQ(file.openRead((folder / "f.mov").string()), 0u);
  Reader through;
  EXPECT_EQ(through.Open(&file), 0u);
  EXPECT_EQ(through.MoovAtomOffset(), 16u);
  EXPECT_EQ(through.GetMovieAtom().Tracks().size(), 1u);
  Reader missing;
  EXPECT_EQ(missing.Open((folder / "none.mov").string()), FileIO::kCannotOpen | kReadSide);
}

}  // namespace
