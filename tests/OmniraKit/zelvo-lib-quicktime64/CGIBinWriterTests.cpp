/*
 * Tests a writer that puts the movie atom in front of the media data. Because the atom holds the
 * offset and size of each sample, the calls follow a fixed order: activate the writer, create the
 * tracks, register where the samples will go, finalize the atom, write the prefix, and then append
 * the samples in the registered order. The tests cover calls made out of that order, the exact
 * size of the prefix, time code arithmetic, and a full copy of a real movie compared by its
 * decoded frames.
 */
#include <gtest/gtest.h>

#include "QuickTimeTestSupport.h"
#include "ZelvoMetadata/support/MovieFixtures.h"
#include "platform/foundation/ByteReader.h"
#include "zelvo-lib-quicktime64/CGIBinWriter.h"
#include "zelvo-lib-quicktime64/QuickTimeAudioTrackInfo.h"
#include "zelvo-lib-quicktime64/QuickTimeReader.h"
#include "zelvo-lib-quicktime64/QuickTimeVideoTrackInfo.h"

using namespace MovaraQuickTime64Atom;
using namespace testsupport;

namespace {

using Writer = CGIBinWriter<StdOutFileWriter>;

QuickTimeMediaSampleBuffer SampleOf(std::vector<uint8_t> bytes) {
  QuickTimeMediaSampleBuffer buffer;
  buffer.Append(bytes);
  return buffer;
}

// An active writer with one 64×48 video track of 30 fps to `file`.
void StartVideo(Writer& writer, uint32_t defaultDuration = 0) {
  // The writer must be active first. The track is created directly on the movie atom, so
  // SetVideoTrackCreated() is what tells the writer about it. With defaultDuration left at 0, each
  // sample has to bring its own duration.
  writer.SetActive(true);
  uint32_t index = 0;
  ASSERT_EQ(writer.GetMovieAtom().CreateVideoTrack(64, 48, 1, 1, 24, MakeFourCC("avc1"), 0, 0, "", "Video", &index), 0u);
  writer.SetVideoTrackCreated();
  writer.SetVideoDurations(1001, 30000, defaultDuration);
}

struct TimeCodeCase {
  uint8_t h, m, s, f;
  uint32_t flags;
  uint32_t framesPerSecond;
  uint32_t number;
};

TEST(CGIBinWriter, TimeCodeFrameNumbers) {
  // Without dropping, 1:02:03:04 is 3723 s * 30 + 4 = 111694. Drop-frame counting skips two
  // numbers in each minute except every tenth: of 62 minutes 56 count, so 112 come off, giving
  // 111582. In the same way ten minutes give 18000 - 18 = 17982.
  const TimeCodeCase cases[] = {
      {1, 2, 3, 4, QuickTime64TimeCodeRecord::kDropFrame, 30, 111582},
      {1, 2, 3, 4, 0, 30, 111694},
      {0, 10, 0, 0, QuickTime64TimeCodeRecord::kDropFrame, 30, 17982},  // 10 minutes keep every frame number
      {0, 0, 59, 24, 0, 25, 1499},
  };
  for (const auto& c : cases) {
    QuickTime64TimeCodeRecord record;
    record.Set(c.h, c.m, c.s, c.f, "", c.flags, c.framesPerSecond);
    EXPECT_EQ(Writer::TimeCodeFrameNumber(record, c.framesPerSecond), c.number) << int(c.h) << ":" << int(c.m);
  }
}

// Walks one writer through its states: inactive, active with a track, and finalized. A refused
// call must leave nothing behind, which the frame count and the later successful calls confirm.
TEST(CGIBinWriter, CallsInTheWrongStateChangeNothing) {
  Writer writer;
  auto sample = SampleOf({1, 2, 3});
  EXPECT_EQ(writer.SetVideoSampleRetrievalInformation(0, 3, 1001, 0), kWriteSide);
  EXPECT_EQ(writer.WriteVideoSample(sample, 1001), kWriteSide);
  EXPECT_EQ(writer.SetCompressedAudioChunkRetrievalInformation(0, 0, 3, 1024), kWriteSide);
  EXPECT_EQ(writer.PrepareWriterForZelvoMetadataTelemetry(1, 30, 1), kWriteSide);
  // These two do nothing on an inactive writer and say so with success.
  EXPECT_EQ(writer.SetVideoTransformationMatrix({}, 0), 0u);
  EXPECT_EQ(writer.WriteFtypToMdatPrefix(100, 4096, 0), 0u);

  StartVideo(writer);
  // Duration 0 needs the default video duration.
  EXPECT_EQ(writer.SetVideoSampleRetrievalInformation(100, 3, 0, 0), kWriteSide);
  EXPECT_EQ(writer.SetVideoSampleRetrievalInformation(100, 3, 1001, 0), 0u);
  // From here on, a duration of 0 stands for the default of 1001, so the same kind of call that
  // was refused above now succeeds.
  writer.SetVideoDurations(1001, 30000, 1001);
  EXPECT_EQ(writer.SetVideoSampleRetrievalInformation(103, 3, 0, 0), 0u);
  uint32_t frames = 0;
  ASSERT_EQ(writer.GetMovieAtom().GetNumberOfFrames(&frames, 0), 0u);
  // Two of the three registrations on the active writer succeeded, so the refused one added no
  // frame.
  EXPECT_EQ(frames, 2u);
  // Only track 0 exists. The error for track 1 comes back combined with the kWriteSide flag.
  EXPECT_EQ(writer.SetVideoTransformationMatrix({}, 1), kWriteSide | 1);

  uint64_t size = 0;
  // Neither the size of the structure nor the prefix is available until FinalizeMoovAtom() has
  // run, and that call succeeds only once.
  EXPECT_EQ(writer.GetTotalAtomStructureSize(&size), kAtomWrongState);
  EXPECT_EQ(writer.WriteFtypToMdatPrefix(100, 4096, 0), kAtomWrongState);
  ASSERT_EQ(writer.FinalizeMoovAtom(0, 0, 0, 0), 0u);
  EXPECT_EQ(writer.FinalizeMoovAtom(0, 0, 0, 0), kAtomWrongState);
  EXPECT_EQ(writer.GetTotalAtomStructureSize(nullptr), kAtomBadArgument);
}

TEST(CGIBinWriter, TelemetryNeedsExactlyOneTrack) {
  Writer writer;
  writer.SetActive(true);
  ASSERT_EQ(writer.PrepareWriterForZelvoMetadataTelemetry(1001, 30000, 0), 0u);
  EXPECT_EQ(writer.PrepareWriterForZelvoMetadataTelemetry(1001, 30000, 0), kWriteSide);
  // Telemetry samples need a duration of their own; 0 is refused.
  EXPECT_EQ(writer.SetZelvoMetadataTelemetrySampleRetrievalInformation(0, 10, 0), kWriteSide);
  EXPECT_EQ(writer.SetZelvoMetadataTelemetrySampleRetrievalInformation(0, 10, 1001), 0u);
  // Adds a second telemetry track behind the writer's back. The writer then refuses both to
  // register samples and to finalize.
  ASSERT_EQ(writer.GetMovieAtom().CreateZelvoMetadataTrack(std::string(QuickTimeFile::ZelvoMetadataTelemetryComponentName)), 0u);
  EXPECT_EQ(writer.SetZelvoMetadataTelemetrySampleRetrievalInformation(10, 10, 1001), kAtomWrongState);
  EXPECT_EQ(writer.FinalizeMoovAtom(0, 0, 0, 0), kAtomWrongState);
}

// Sizes are those of whole atoms, headers included, except mdatHeader, which is 8 or 16 depending
// on whether the 64-bit size form is used.
struct Layout {
  uint64_t ftyp, moov, free, mdatHeader, mdatSize;
  bool freeIs64 = false;
};

// Walks the first three atoms purely by their sizes and checks a type only at the fourth. A wrong
// size in any of them therefore makes the read land off the mdat header, and the type check fails.
Layout ReadPrefix(const std::vector<uint8_t>& file) {
  platform::ByteReader in(file);
  Layout layout{};
  uint64_t* sizes[] = {&layout.ftyp, &layout.moov, &layout.free};
  for (uint64_t* size : sizes) {
    uint32_t small = in.readU32BE().value_or(0);
    in.readU32BE();
    *size = small;
    // A 32-bit size of 1 means that the real size follows the type as 64 bits, which makes the
    // header 16 bytes long.
    if (small == 1) {
      *size = in.readU64BE().value_or(0);
      layout.freeIs64 = true;
    }
    // The size counts the header, and that part has already been read, so only the rest is
    // skipped.
    in.skip(*size - (small == 1 ? 16 : 8));
  }
  uint32_t small = in.readU32BE().value_or(0);
  EXPECT_EQ(in.readU32BE().value_or(0), MakeFourCC("mdat"));
  layout.mdatHeader = small == 1 ? 16 : 8;
  layout.mdatSize = small == 1 ? in.readU64BE().value_or(0) : small;
  return layout;
}

// The free atom fills the room left exactly, whatever the payload; payloads of 2^32 bytes and
// more take the 64-bit mdat header, and tiny ones the size 0.
TEST(CGIBinWriter, PrefixFillsItsRoomExactly) {
  struct Case {
    uint64_t payload;
    uint64_t mdatHeader, mdatSize;
  };
  const uint64_t four = uint64_t{1} << 32;
  // What decides the header form is the payload plus its 8-byte header. At 2^32 - 9 the total is
  // 2^32 - 1 and still fits in 32 bits; at 2^32 - 8 it would be 2^32, so the 16-byte header is
  // used and the size becomes 2^32 + 8.
  const Case cases[] = {{100, 8, 108}, {8, 8, 0}, {four - 8, 16, four + 8}, {four - 9, 8, four - 1}, {four + 5, 16, four + 21}};
  for (const auto& c : cases) {
    TemporaryFolder folder;
    FileIO file;
    ASSERT_EQ(file.openWrite((folder / "out.mov").string(), FileIO::kWriteNew), 0u);
    Writer writer(&file);
    StartVideo(writer);
    ASSERT_EQ(writer.SetVideoSampleRetrievalInformation(5000, 100, 1001, 0), 0u);
    ASSERT_EQ(writer.FinalizeMoovAtom(0, 0, 0, 0), 0u);
    uint64_t structure = 0;
    ASSERT_EQ(writer.GetTotalAtomStructureSize(&structure), 0u);
    // A movie atom larger than the room planned for it is an error, not a crash, and writes
    // nothing; the smallest room (the 64-bit header takes 8 bytes more) fits.
    const uint64_t smallest = structure + (c.mdatHeader - 8);
    // One byte too little is refused, and so is a room smaller than a single header. The file
    // position of 0 afterwards shows that nothing was written, so the same writer can try again
    // with enough room.
    EXPECT_EQ(writer.WriteFtypToMdatPrefix(c.payload, smallest - 1, 0), kWriteSide | kAtomWrongState);
    EXPECT_EQ(writer.WriteFtypToMdatPrefix(c.payload, 4, 0), kWriteSide | kAtomWrongState);
    EXPECT_EQ(writer.GetFileWriter().GetFilePos(), 0u);
    // The first case uses the tightest room possible. The others leave about 1000 bytes over,
    // which the free atom has to absorb.
    const uint64_t prefix = c.payload == 100 ? smallest : structure + 1000;
    ASSERT_EQ(writer.WriteFtypToMdatPrefix(c.payload, prefix, MakeFourCC("avc1")), 0u) << c.payload;
    ASSERT_EQ(writer.Close(), 0u);
    file.close();
    auto bytes = ReadFileBytes(folder / "out.mov");
    // No sample is written here, so the file consists of the prefix alone, even where the mdat
    // header announces more than 4 GB.
    ASSERT_EQ(bytes.size(), prefix);
    Layout layout = ReadPrefix(bytes);
    EXPECT_EQ(layout.ftyp, 32u);
    EXPECT_EQ(layout.moov, structure - CGIBinWriter<StdOutFileWriter>::kPrefixOverhead);
    EXPECT_EQ(layout.mdatHeader, c.mdatHeader) << c.payload;
    EXPECT_EQ(layout.mdatSize, c.mdatSize) << c.payload;
    // The four parts must add up to the prefix exactly, because the registered sample offsets
    // assume that the media data begins right there.
    EXPECT_EQ(layout.ftyp + layout.moov + layout.free + layout.mdatHeader, prefix) << c.payload;
    // Bytes 8 to 11 of the file follow the size and type of the ftyp atom and hold its major
    // brand, here the code given to WriteFtypToMdatPrefix().
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "avc1");
  }
}

// An ffmpeg movie copied sample by sample through the writer, movie atom first, plays and decodes
// to the same frames.
TEST(CGIBinWriter, MovieAtomFirstCopyDecodesLikeTheSource) {
  if (!HaveTool("ffmpeg") || !HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  TemporaryFolder folder;
  auto source = folder / "source.mp4";
  ASSERT_TRUE(MakeTestMovie(source, true, "-timecode 01:02:03:04"));
  QuickTimeReader<SyncFileReader> reader;
  QuickTimeVideoTrackInfo video;
  QuickTimeAudioTrackInfo audio;
  ASSERT_TRUE(OpenMovieTracks(source, reader, video, audio));
  QuickTime64TimeCodeRecord timeCode;
  ASSERT_EQ(reader.GetVideoTimeCode(&timeCode, true), 0u);

  auto output = folder / "copy.mov";
  FileIO file;
  ASSERT_EQ(file.openWrite(output.string(), FileIO::kWriteNew), 0u);
  Writer writer(&file);
  writer.SetActive(true);
  MovieAtom& movie = writer.GetMovieAtom();
  uint32_t index = 0;
  ASSERT_EQ(movie.CreateVideoTrack(video.width, video.height, video.horizontalPixelSpacing, video.verticalPixelSpacing,
                                   video.bitDepth, video.codecType, video.vendor, video.codecVersion, video.codecName,
                                   video.handlerName, &index), 0u);
  writer.SetVideoDurations(video.sampleDuration, video.timeScale, video.sampleDuration);
  writer.SetVideoTrackCreated();
  ASSERT_EQ(movie.SetAVCCAtom(&*video.avcC, 0), 0u);
  // The sync and composition tables are copied whole, so the loop over the video samples below has
  // to supply offsets and sizes only.
  ASSERT_EQ(movie.SetContentsOfSyncSampleTable(video.syncSamples, 0), 0u);
  ASSERT_EQ(movie.SetContentsOfCompositionOffsetTable(video.compositionOffsets, 0), 0u);
  ASSERT_EQ(movie.CreateAudioTrack(audio.channels, audio.bytesPerSample, audio.bitsPerSample, audio.sampleRate,
                                   audio.dataFormat, audio.endianness, &index), 0u);
  writer.SetAudioTrackCreated();
  ASSERT_EQ(movie.SetGenericSoundCompressionAtom(&*audio.soundDescriptionExtension, 0), 0u);
  ASSERT_EQ(writer.PrepareWriterForVideoTimeCode(video.timeScale, video.sampleDuration, 30, 64.0f, 16.0f, 32.0f), 0u);

  // Places first: the time-code sample, then the video, then the sound.
  const uint64_t prefix = 64 * 1024;
  uint64_t offset = prefix;
  ASSERT_EQ(writer.SetVideoTimeCode(offset, &timeCode), 0u);
  // The time code can be registered only once. Its sample takes the 4 bytes that are added to the
  // offset next.
  EXPECT_EQ(writer.SetVideoTimeCode(offset, &timeCode), kWriteSide);
  offset += 4;
  std::vector<uint32_t> videoSizes, audioSizes;
  for (uint32_t i = 0; i < video.numberOfFrames; ++i) {
    uint64_t at = 0;
    uint32_t size = 0;
    ASSERT_EQ(reader.GetMovieAtom().GetVideoSampleRetrievalInformationFromSampleIndex(i, 0, &at, &size), 0u);
    // The duration 0 picks up the default given to SetVideoDurations() above.
    ASSERT_EQ(writer.SetVideoSampleRetrievalInformation(offset, size, 0, 0), 0u);
    offset += size;
  }
  for (uint32_t i = 0; i < audio.numberOfSamples; ++i) {
    uint64_t at = 0;
    uint32_t size = 0;
    ASSERT_EQ(reader.GetMovieAtom().GetAudioSampleRetrievalInformationFromSampleIndex(0, i, &at, &size), 0u);
    ASSERT_EQ(writer.SetCompressedAudioChunkRetrievalInformation(0, offset, size, audio.sampleDuration), 0u);
    offset += size;
  }
  // The edit starts past the composition delay, as the source's does, and shows every frame.
  const double seconds = static_cast<double>(video.numberOfFrames) * video.sampleDuration / video.timeScale;
  ASSERT_EQ(writer.FinalizeMoovAtom(static_cast<double>(video.mediaStart) / video.timeScale, 0, 0, seconds), 0u);
  ASSERT_EQ(writer.WriteFtypToMdatPrefix(offset - prefix, prefix, MakeFourCC("avc1")), 0u);
  // Samples must be written in the order in which their places were assigned: time code, video,
  // sound. Any other order would put bytes at offsets that the movie atom assigns to another
  // sample.
  ASSERT_EQ(writer.WriteVideoTimeCode(&timeCode), 0u);
  QuickTimeMediaSampleBuffer sample;
  for (uint32_t i = 0; i < video.numberOfFrames; ++i) {
    ASSERT_EQ(reader.ReadVideoSampleAtSampleIndex(i, sample, 0), 0u);
    ASSERT_EQ(writer.WriteVideoSample(sample, 0), 0u);
  }
  for (uint32_t i = 0; i < audio.numberOfSamples; ++i) {
    ASSERT_EQ(reader.ReadAudioSampleAtSampleIndex(0, i, sample), 0u);
    ASSERT_EQ(writer.WriteCompressedAudioFrames(sample, 0, audio.sampleDuration), 0u);
  }
  // Ending exactly at the last planned offset shows that the bytes written match the sizes
  // registered beforehand.
  EXPECT_EQ(writer.GetFileWriter().GetFilePos(), offset);
  ASSERT_EQ(writer.Close(), 0u);
  file.close();

  EXPECT_EQ(TopLevelAtomTypes(output), (std::vector<std::string>{"ftyp", "moov", "free", "mdat"}));
  auto frames = [](const std::filesystem::path& path) {
    // framemd5 prints one hash per decoded frame. The grep drops the header lines that start with
    // #, and error output is merged in so that a decoding problem shows up as a difference.
    return RunCommand("ffmpeg -nostdin -v error -i '" + path.string() + "' -map 0:v -f framemd5 - 2>&1 | grep -v '^#'");
  };
  std::string expected = frames(source);
  // Without this check, two commands that both printed nothing would compare as equal.
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(frames(output), expected);
  // Counts packets by reading them, so the expected 30 comes from samples found in the file and
  // not just from a number stored in a header.
  std::string probe = RunCommand("ffprobe -v error -count_packets -show_entries stream=codec_name,nb_read_packets:stream_tags=timecode -of csv=p=0 '" +
                                 output.string() + "' 2>&1");
  EXPECT_NE(probe.find("h264,30"), std::string::npos) << probe;
  EXPECT_NE(probe.find("aac,"), std::string::npos) << probe;
  EXPECT_NE(probe.find("01:02:03:04"), std::string::npos) << probe;
}

}  // namespace
